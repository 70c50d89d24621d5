/*
 * Copies the bytes between float and integer with memcpy, because reading one through a pointer to
 * the other is undefined behaviour.
 */
#include "kz_test_floatbits.h"

#include <cstring>

namespace kztest {

uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool sameBits(float a, float b) { return floatBits(a) == floatBits(b); }

}  // namespace kztest
