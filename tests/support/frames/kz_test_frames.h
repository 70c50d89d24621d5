#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <utility>
#include <vector>

// Frames as the tests compare them: RGBA pixels read back from GL or from a
// file, looked at by colour.
namespace kztest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The colours the application's frames are made of.
constexpr Rgb yellow{255, 255, 0};       // the mask's near pixels
constexpr Rgb black{0, 0, 0};            // the mask's far pixels
constexpr Rgb white{255, 255, 255};      // glyphs drawn without a colour set
constexpr Rgb grey100{100, 100, 100};    // the background
constexpr Rgb lightBlue{155, 155, 255};  // the text line

// A frame of width x height RGBA pixels, row 0 at the top.
class Frame {
public:
    Frame() = default;
    Frame(int width, int height, std::vector<uint8_t> rgba) : w(width), h(height), px(std::move(rgba)) {}
    int width() const { return w; }
    int height() const { return h; }
    // The colour of pixel (x, y); alpha is left out.
    Rgb at(int x, int y) const {
        const uint8_t* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    const std::vector<uint8_t>& rgba() const { return px; }

private:
    int w = 0, h = 0;
    std::vector<uint8_t> px;
};

// A frame in the lifecycle driver's raw format: "W H\n", then W x H RGBA
// pixels, top row first. A file that holds no such frame adds a test failure
// and gives an empty frame (0 x 0).
Frame readRaw(const std::filesystem::path& p);

}  // namespace kztest
