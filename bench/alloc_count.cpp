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
constexpr int callerSlots = 64;
thread_local const void* callers[callerSlots];

// A macro, not a function: expanded in each replaced function, the return
// address is that of the code that called the allocator.
#define NOTE_ALLOCATION()                                            \
    do {                                                             \
        if (counting) {                                              \
            if (allocations < callerSlots) {                         \
                callers[allocations] = __builtin_return_address(0); \
            }                                                        \
            ++allocations;                                           \
        }                                                            \
    } while (0)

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

int countedCallers(const void** out, int max) {
    int n = 0;
    for (; n < max && n < allocations && n < callerSlots; ++n) {
        out[n] = callers[n];
    }
    return n;
}

}  // namespace bench

extern "C" {

void* malloc(size_t size) {
    NOTE_ALLOCATION();
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
    NOTE_ALLOCATION();
    return __libc_calloc(n, size);
}

void* realloc(void* p, size_t size) {
    NOTE_ALLOCATION();
    return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
    NOTE_ALLOCATION();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    NOTE_ALLOCATION();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    NOTE_ALLOCATION();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}

void free(void* p) { __libc_free(p); }

}  // extern "C"
