// Colour, the bitmap font's byte rules and the blending it leaves behind,
// drawn directly into a real GLES 1.1 context.

#include "display_model.h"
#include "ofBitmapFontGlyphs.h"
#include "ofGLResources.h"
#include "ofGraphics.h"
#include "ofTexture.h"

#include <GLES/gl.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace display;

constexpr int surfaceW = 200;
constexpr int surfaceH = 320;

class TextTest : public gltest::GlTest {
protected:
    void SetUp() override { newSurface(); }

    // As the platform does for a new context: the font is rebuilt.
    void newSurface() {
        makeSurface(surfaceW, surfaceH);
        ofReloadGLResources();
        ofSetupScreen(surfaceW, surfaceH);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

struct Cell {
    unsigned char code;
    int x, y;  // top-left corner of the 8 x 14 cell
};

// White glyph pixels of the given cells on black, nothing else.
::testing::AssertionResult showsCells(const Frame& frame, const std::vector<Cell>& cells) {
    int bad = 0;
    std::ostringstream first;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            bool lit = false;
            for (const Cell& c : cells) {
                lit = lit || glyphLit(c.code, x - c.x, y - c.y);
            }
            const Rgb want = lit ? white : black;
            if (frame.at(x, y) != want && bad++ < 8) {
                first << "\n  (" << x << ", " << y << "): got " << frame.at(x, y) << ", want " << want;
            }
        }
    }
    if (bad == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << bad << " pixels differ; first:" << first.str();
}

TEST_F(TextTest, SetColorScalesBySinglePrecisionReciprocalAndClamps) {
    const float k = 0.003921568859368563f;
    struct Case {
        int r, g, b;
        float want[3];
    } cases[] = {
        {255, 255, 0, {1.0f, 1.0f, 0.0f}},
        {155, 155, 255, {155 * k, 155 * k, 1.0f}},
        {1, 2, 254, {1 * k, 2 * k, 254 * k}},
        {256, -1, 1000, {1.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        ofSetColor(c.r, c.g, c.b);
        GLfloat got[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, got);
        EXPECT_EQ(got[0], c.want[0]) << c.r;
        EXPECT_EQ(got[1], c.want[1]) << c.g;
        EXPECT_EQ(got[2], c.want[2]) << c.b;
        EXPECT_EQ(got[3], 1.0f);
    }
    EXPECT_FLOAT_EQ(155 * k, 0.6078431606f);
}

// The converted table against a few shapes of the misc-fixed 8 x 13 (a
// converter that mirrors, flips or shifts glyphs fails here, while drawing
// and the other tests, which use the table, would still agree with it).
TEST(GlyphTable, HoldsTheFontShapesOnTheBaseline) {
    struct Row {
        char c;
        int row;
        unsigned char bits;
    } rows[] = {
        {'L', 2, 0x40}, {'L', 9, 0x40}, {'L', 10, 0x7e}, {'L', 11, 0x00},  // stem left, foot on row 10
        {'7', 2, 0x7e}, {'7', 10, 0x20},                                   // bar on top
        {'p', 4, 0x00}, {'p', 5, 0x5c}, {'p', 12, 0x40},                   // descender to the last row
        {'/', 2, 0x02}, {'/', 10, 0x80},                                   // rising to the right
    };
    for (const Row& r : rows) {
        unsigned char bits = 0;
        for (int col = 0; col < 8; ++col) {
            if (glyphLit(static_cast<unsigned char>(r.c), col, r.row)) {
                bits = static_cast<unsigned char>(bits | 0x80 >> col);
            }
        }
        EXPECT_EQ(bits, r.bits) << "'" << r.c << "' row " << r.row;
    }
    for (int row = 0; row < 14; ++row) {
        EXPECT_FALSE(glyphLit(' ', 3, row));
        EXPECT_FALSE(glyphLit(127, 3, row)) << "the font has no glyph for 127";
    }
}

// All 96 x 13 rows, bit for bit as the font's own reader made them before the
// conversion went through FreeType (FNV-1a over the table in order): a
// converter that loses, moves or adds a single pixel anywhere fails here.
TEST(GlyphTable, IsTheTableTheAppHasAlwaysShown) {
    namespace glyphs = ofBitmapFontGlyphs;
    static_assert(glyphs::firstCode == 32 && glyphs::lastCode == 127 && glyphs::height == 13, "96 glyphs of 13 rows");
    std::uint32_t hash = 2166136261u;
    for (const auto& glyph : glyphs::rows) {
        for (const unsigned char bits : glyph) {
            hash = (hash ^ bits) * 16777619u;
        }
    }
    EXPECT_EQ(hash, 0x2595dad0u);
}

struct TextCase {
    const char* name;
    std::string text;
    float x, y;
    std::vector<Cell> cells;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class BitmapStringTest : public TextTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(BitmapStringTest, PlacesEachByteAsTheRulesSay) {
    const TextCase& c = GetParam();
    ofSetColor(255, 255, 255);
    ofDrawBitmapString(c.text, c.x, c.y);
    EXPECT_TRUE(showsCells(grab(), c.cells));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, BitmapStringTest,
    ::testing::Values(
        // Pen at x, cell top at y - 8, 8 pixels per byte.
        TextCase{"Plain", "Ap", 10, 270, {{'A', 10, 262}, {'p', 18, 262}}},
        // A space draws nothing but advances.
        TextCase{"Space", " A", 10, 270, {{'A', 18, 262}}},
        // A newline returns to x and goes 13.6 down: tops 275.6 and 289.2, truncated.
        TextCase{"Newlines", "A\nB\nC", 10, 270, {{'A', 10, 262}, {'B', 10, 275}, {'C', 10, 289}}},
        // Other control bytes are skipped without advancing.
        TextCase{"ControlBytes", "A\tB\x01\x1f" "C", 10, 270, {{'A', 10, 262}, {'B', 18, 262}, {'C', 26, 262}}},
        // Bytes above 127 draw nothing (the font has glyphs there) but advance.
        TextCase{"HighBytes", "A\xc9\xff" "B", 10, 270, {{'A', 10, 262}, {'B', 34, 262}}},
        // The last codes: 126 has a glyph, 127 an empty one that still advances.
        TextCase{"LastCodes", "~\x7f}", 10, 270, {{'~', 10, 262}, {'}', 26, 262}}},
        // The cell corner is the pen truncated: 10.75 -> 10, 18.75 -> 18, 262.5 -> 262;
        // after the newline the pen is back at 10.75.
        TextCase{"FractionalPen", "AB\nC", 10.75f, 270.5f, {{'A', 10, 262}, {'B', 18, 262}, {'C', 10, 276}}},
        // Anywhere on the surface, not only on the app's line.
        TextCase{"Elsewhere", "Z9", 100, 30, {{'Z', 100, 22}, {'9', 108, 22}}}),
    [](const ::testing::TestParamInfo<TextCase>& p) { return std::string(p.param.name); });

struct BlendState {
    const char* name;
    bool on;
    GLenum src, dst;
};

void PrintTo(const BlendState& s, std::ostream* os) { *os << s.name; }

class BlendRestoreTest : public TextTest, public ::testing::WithParamInterface<BlendState> {};

TEST_P(BlendRestoreTest, TextLeavesBlendingAsItFoundIt) {
    const BlendState& s = GetParam();
    glBlendFunc(s.src, s.dst);
    if (s.on) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    ofSetColor(255, 255, 255);
    ofDrawBitmapString("Ab", 10, 20);

    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, s.on);
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(static_cast<GLenum>(src), s.src);
    EXPECT_EQ(static_cast<GLenum>(dst), s.dst);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // And the text itself was blended whatever the state before.
    EXPECT_TRUE(showsCells(grab(), {{'A', 10, 12}, {'b', 18, 12}}));
}

INSTANTIATE_TEST_SUITE_P(States, BlendRestoreTest,
                         ::testing::Values(BlendState{"OffDefault", false, GL_ONE, GL_ZERO},
                                           BlendState{"OnAdditive", true, GL_SRC_ALPHA, GL_ONE},
                                           BlendState{"OnMultiply", true, GL_DST_COLOR, GL_ZERO},
                                           BlendState{"OffUnusual", false, GL_ONE_MINUS_DST_ALPHA, GL_SRC_COLOR}),
                         [](const ::testing::TestParamInfo<BlendState>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(TextTest, GlyphsKeepTheColourExactlyAndLeaveTheRestTransparent) {
    // Half the surface yellow, half black, as under the app's line.
    const GLfloat v[] = {0, 0, 100, 0, 0, surfaceH, 100, surfaceH};
    ofSetColor(255, 255, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);

    const std::string line = "L 48 / dist[200] 0.0 fps";
    ofSetColor(155, 155, 255);
    ofDrawBitmapString(line, 10, 270);

    const Frame f = grab();
    int bad = 0;
    for (int y = 250; y < 290; ++y) {
        for (int x = 0; x < surfaceW; ++x) {
            const Rgb want = lineLit(line, x, y) ? lightBlue : (x < 100 ? yellow : black);
            if (f.at(x, y) != want) {
                ADD_FAILURE_AT(__FILE__, __LINE__) << "(" << x << ", " << y << "): " << f.at(x, y) << " want " << want;
                if (++bad > 8) {
                    return;
                }
            }
        }
    }
}

TEST_F(TextTest, FontIsRebuiltForANewSurface) {
    ofSetColor(255, 255, 255);
    ofDrawBitmapString("Ok", 10, 20);
    ASSERT_TRUE(showsCells(grab(), {{'O', 10, 12}, {'k', 18, 12}}));

    // A new context, in which the first texture takes the name the font had:
    // drawing through the old name would show this white square instead.
    newSurface();
    ofTexture other;
    other.allocate(8, 8, OF_TEX_LUMINANCE);
    const std::vector<unsigned char> full(64, 255);
    other.loadData(full.data(), 8, 8);

    ofSetColor(255, 255, 255);
    ofDrawBitmapString("Ok", 10, 20);
    EXPECT_TRUE(showsCells(grab(), {{'O', 10, 12}, {'k', 18, 12}}));
}

}  // namespace
