#pragma once

#include <cstdint>
#include <string>

namespace hostgl {

// Writes an 8-bit RGBA image, rows top first, as a PNG file. On failure it
// returns false and, when error is given, puts the reason there.
bool writePng(const std::string& path, int width, int height, const uint8_t* rgba, std::string* error = nullptr);

}  // namespace hostgl
