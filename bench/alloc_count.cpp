#include "alloc_count.h"

#include <cerrno>
#include <cstddef>

// glibc's own allocator, under the names it exports for exactly this use.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

// Thread-local so that other threads (the sensor worker) do not count; plain
// values with constant initialisation, so reading them allocates nothing.
thread_local bool counting = false;
thread_local long allocations = 0;

inline void note() {
    if (counting) {
        ++allocations;
    }
}

}  // namespace

namespace bench {

void startCountingAllocations() {
    allocations = 0;
    counting = true;
}

long stopCountingAllocations() {
    counting = false;
    return allocations;
}

}  // namespace bench

extern "C" {

void* malloc(size_t size) {
    note();
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
    note();
    return __libc_calloc(n, size);
}

void* realloc(void* p, size_t size) {
    note();
    return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    note();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}

void free(void* p) { __libc_free(p); }

}  // extern "C"
