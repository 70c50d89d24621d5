#pragma once

#include "glcontext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace gltest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A read-back frame, row 0 at the top.
class Frame {
public:
    Frame() = default;
    Frame(int width, int height, std::vector<uint8_t> rgba) : w(width), h(height), px(std::move(rgba)) {}
    int width() const { return w; }
    int height() const { return h; }
    Rgb at(int x, int y) const {
        const uint8_t* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    const std::vector<uint8_t>& rgba() const { return px; }

private:
    int w = 0, h = 0;
    std::vector<uint8_t> px;
};

// A fixture with a real headless OpenGL ES 1.1 context. When a test fails,
// the last frame it grabbed is written as <suite>.<test>.png in the working
// folder.
class GlTest : public ::testing::Test {
protected:
    // Replaces the context with a new one of w x h pixels, current, with the
    // viewport over the whole surface.
    void makeSurface(int w, int h);
    // Drops the context (nothing current afterwards).
    void dropSurface();
    // Reads the surface back and keeps it for the failure PNG.
    Frame grab();

    void TearDown() override;

    std::unique_ptr<kzhost::GlContext> gl;

private:
    Frame last;
};

}  // namespace gltest
