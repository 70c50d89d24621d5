/*
 * Reads the whole file, parses the text header and takes the rest as pixels, which must match the
 * header's size exactly.
 */
#include "kz_test_frames.h"

#include "kz_test_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kztest {

Frame readRaw(const std::filesystem::path& p) {
    const std::string data = readFile(p);
    int w = 0, h = 0, consumed = 0;
    // %n stores the header's length but is not counted in the result, hence 2.
    if (std::sscanf(data.c_str(), "%d %d\n%n", &w, &h, &consumed) != 2) {
        ADD_FAILURE() << "no frame in " << p;
        return Frame();
    }
    std::vector<uint8_t> rgba(data.begin() + consumed, data.end());
    // Widened before multiplying to avoid int overflow; 2 x 3 needs 24 bytes.
    if (w < 0 || h < 0 || rgba.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
        ADD_FAILURE() << p << ": " << rgba.size() << " pixel bytes for " << w << " x " << h;
        return Frame();
    }
    return Frame(w, h, std::move(rgba));
}

}  // namespace kztest
