#pragma once

// What the status display should look like, pixel by pixel, built from the
// font's own glyph table rather than from the drawing code.

#include "gl_test.h"
#include "kz_test_shapes.h"

#include <string>

namespace display {

using gltest::Frame;
using gltest::Rgb;

using kztest::black;
using kztest::grey100;
using kztest::lightBlue;
using kztest::white;
using kztest::yellow;

constexpr int imageW = 640;
constexpr int imageH = 480;

using kztest::NearFn;

// Whether column col (0..7), row row (0..13) of the 8 x 14 cell of code c is
// a glyph pixel. Row 0 is the top of the font box; row 13 is always empty.
bool glyphLit(unsigned char c, int col, int row);

// Whether surface pixel (x, y) is a glyph pixel of a printable one-line text
// drawn at (10, 270): character k fills columns 10 + 8k .. 17 + 8k, rows 262 .. 275.
bool lineLit(const std::string& line, int x, int y);

// The frame testApp::draw should leave after a clear to grey 100: the mask
// in yellow and black over the top-left 640 x 480, the line in light blue, grey
// beyond. Pixels within 2 of a near/far border may be any shade of yellow.
::testing::AssertionResult matchesAppFrame(const Frame& frame, const NearFn& near, const std::string& line);

// Fills a 640 x 480 Distance image: 50 cm where near, 200 cm elsewhere.
void fillDistance(float* distance, const NearFn& near);

}  // namespace display
