#pragma once

#include <cstdint>

// Single-precision values by their bits: exact results pinned, special values
// (signed zeros, NaNs with payloads) built, and two values compared bit for
// bit where == would call -0 and 0 equal and a NaN unequal to itself.
namespace kztest {

uint32_t floatBits(float f);
float floatFromBits(uint32_t bits);
bool sameBits(float a, float b);

}  // namespace kztest
