/*
 * Predicts the app's frame pixel by pixel and compares a captured frame with that prediction. For
 * text, matchesAppFrame asks lineLit, which turns a surface position into a character and a
 * position in its cell for glyphLit to look up in the font table; the mask's colours come from the
 * near predicate. fillDistance writes a distance image from the same kind of predicate, so one
 * shape can drive both input and expectation.
 */
#include "display_model.h"

#include "ofBitmapFontGlyphs.h"

#include <sstream>
#include <vector>

namespace display {

bool glyphLit(unsigned char c, int col, int row) {
    if (c < ofBitmapFontGlyphs::firstCode || c > ofBitmapFontGlyphs::lastCode || col < 0 || col > 7 || row < 0 ||
        row >= ofBitmapFontGlyphs::height) {
        return false;
    }
    // Bit 7 is the leftmost column: a row of 0x7e lights columns 1 to 6.
    return (ofBitmapFontGlyphs::rows[c - ofBitmapFontGlyphs::firstCode][row] & (0x80 >> col)) != 0;
}

bool lineLit(const std::string& line, int x, int y) {
    if (x < 10 || y < 262 || y > 275) {
        return false;
    }
    // For x = 35, y = 270: 25 / 8 gives character 3, then column 1 and row 8.
    const size_t k = static_cast<size_t>((x - 10) / 8);
    if (k >= line.size()) {
        return false;
    }
    return glyphLit(static_cast<unsigned char>(line[k]), (x - 10) % 8, y - 262);
}

::testing::AssertionResult matchesAppFrame(const Frame& frame, const NearFn& near, const std::string& line) {
    std::vector<unsigned char> nearMap(static_cast<size_t>(imageW) * imageH);
    for (int y = 0; y < imageH; ++y) {
        for (int x = 0; x < imageW; ++x) {
            nearMap[static_cast<size_t>(y) * imageW + static_cast<size_t>(x)] = near(x, y) ? 1 : 0;
        }
    }
    auto nearAt = [&](int x, int y) { return nearMap[static_cast<size_t>(y) * imageW + static_cast<size_t>(x)]; };
    // The quad is stretched over texels 1 .. 639 with linear filtering, so a
    // pixel next to a border may blend both sides.
    auto onBorder = [&](int x, int y) {
        const unsigned char v = nearAt(x, y);
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < imageW && ny < imageH && nearAt(nx, ny) != v) {
                    return true;
                }
            }
        }
        return false;
    };

    int bad = 0;
    std::ostringstream first;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const Rgb got = frame.at(x, y);
            bool ok;
            Rgb want = grey100;
            // Text lies over the mask, so it is tested before the border tolerance and must match
            // exactly even beside a near/far border.
            if (x >= imageW || y >= imageH) {
                ok = got == grey100;
            } else if (lineLit(line, x, y)) {
                want = lightBlue;
                ok = got == lightBlue;
            } else if (onBorder(x, y)) {
                want = nearAt(x, y) ? yellow : black;
                // Equal red and green without blue admits every shade from black to yellow.
                ok = got.r == got.g && got.b == 0;
            } else {
                want = nearAt(x, y) ? yellow : black;
                ok = got == want;
            }
            // Only failing pixels reach the increment; the first eight are listed, the rest just
            // counted.
            if (!ok && bad++ < 8) {
                first << "\n  (" << x << ", " << y << "): got " << got << ", want " << want;
            }
        }
    }
    if (bad == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << bad << " pixels differ for the line \"" << line << "\"; first:"
                                         << first.str();
}

void fillDistance(float* distance, const NearFn& near) {
    for (int y = 0; y < imageH; ++y) {
        for (int x = 0; x < imageW; ++x) {
            // The two values lie on either side of 100, the limit below which the app tests count
            // a pixel as near.
            distance[y * imageW + x] = near(x, y) ? 50.0f : 200.0f;
        }
    }
}

}  // namespace display
