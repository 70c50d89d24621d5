#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kzhost {

// Writes an 8-bit RGBA image, rows top first, as a PNG file. On failure it
// returns false and, when error is given, puts the reason there.
bool writePng(const std::string& path, int width, int height, const uint8_t* rgba, std::string* error = nullptr);

// The same into an open file, which stays open: the caller flushes and closes
// it and checks those too.
bool writePng(std::FILE* file, int width, int height, const uint8_t* rgba, std::string* error = nullptr);

}  // namespace kzhost
