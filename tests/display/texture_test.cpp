// Textures and the grayscale image's upload mark, drawn into a real GLES 1.1
// context and read back.

#include "display_model.h"
#include "ofGraphics.h"
#include "ofTexture.h"
#include "ofxCvGrayscaleImage.h"

#include <GLES/gl.h>

#include <vector>

namespace {

using namespace display;

class TextureTest : public gltest::GlTest {
protected:
    void SetUp() override {
        makeSurface(800, 600);
        ofSetupScreen(800, 600);
    }
    void clearTo(float v) {
        glClearColor(v, v, v, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    Frame drawImage(ofxCvGrayscaleImage& img) {
        ofBackground(100, 100, 100);
        clearTo(100.0f / 255.0f);
        ofSetColor(255, 255, 0);
        img.draw(0, 0, 640.0f, 480.0f);
        return grab();
    }
};

std::vector<unsigned char> maskOf(const NearFn& near) {
    std::vector<unsigned char> m(static_cast<size_t>(imageW) * imageH);
    for (int y = 0; y < imageH; ++y) {
        for (int x = 0; x < imageW; ++x) {
            m[static_cast<size_t>(y) * imageW + static_cast<size_t>(x)] = near(x, y) ? 255 : 0;
        }
    }
    return m;
}

using kztest::blocks;
using kztest::bottomRight;
using kztest::topLeft;

TEST_F(TextureTest, ImageRowZeroAtTopAndEdgesInsetByOneTexel) {
    // A one-texel frame of 255 round the image and a block near the top left.
    const NearFn pattern = [](int x, int y) {
        return x == 0 || y == 0 || x == imageW - 1 || y == imageH - 1 || (x >= 100 && x < 300 && y >= 50 && y < 150);
    };
    ofxCvGrayscaleImage img;
    img.allocate(imageW, imageH);
    const std::vector<unsigned char> m = maskOf(pattern);
    img.setFromPixels(m.data(), imageW, imageH);
    const Frame f = drawImage(img);
    EXPECT_TRUE(matchesAppFrame(f, pattern, ""));
    // Linear filtering: the block's left border, stretched by the inset, falls
    // inside pixel 99, which blends both sides.
    EXPECT_GT(f.at(99, 100).r, 0);
    EXPECT_LT(f.at(99, 100).r, 255);
    // The quad shows texels 1 .. 639, so the frame of 255 at texels 0 and
    // 639 barely shows: the edge pixels stay (almost) black.
    for (int i = 5; i < 475; ++i) {
        EXPECT_LE(f.at(0, i).r, 2) << "left edge, row " << i;
        EXPECT_LE(f.at(639, i).r, 2) << "right edge, row " << i;
    }
    for (int i = 5; i < 635; ++i) {
        EXPECT_LE(f.at(i, 0).r, 2) << "top edge, column " << i;
        EXPECT_LE(f.at(i, 479).r, 2) << "bottom edge, column " << i;
    }
}

TEST_F(TextureTest, DrawUploadsOnlyWhenTheImageWasMarkedChanged) {
    ofxCvGrayscaleImage img;
    img.allocate(imageW, imageH);
    const std::vector<unsigned char> a = maskOf(topLeft);
    img.setFromPixels(a.data(), imageW, imageH);
    ASSERT_TRUE(matchesAppFrame(drawImage(img), topLeft, ""));

    // Pixels written behind the image's back are not uploaded ...
    const std::vector<unsigned char> b = maskOf(bottomRight);
    std::copy(b.begin(), b.end(), img.getPixels());
    EXPECT_TRUE(matchesAppFrame(drawImage(img), topLeft, "")) << "without the mark";
    // ... until the image is marked changed; then once.
    img.flagImageChanged();
    EXPECT_TRUE(matchesAppFrame(drawImage(img), bottomRight, "")) << "after flagImageChanged";
    const std::vector<unsigned char> c = maskOf(blocks);
    std::copy(c.begin(), c.end(), img.getPixels());
    EXPECT_TRUE(matchesAppFrame(drawImage(img), bottomRight, "")) << "the mark was cleared by the upload";
    // setFromPixels marks it.
    img.setFromPixels(c.data(), imageW, imageH);
    EXPECT_TRUE(matchesAppFrame(drawImage(img), blocks, "")) << "after setFromPixels";
}

struct FormatCase {
    const char* name;
    ofTexFormat format;
    int channels;
    unsigned char texel[3];  // of the top-left quarter; the rest is all 0
    Rgb lit, unlit;          // under colour (255, 255, 0), blended over grey 100
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class TextureFormatTest : public TextureTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureFormatTest, ModulatesTheTexelByTheCurrentColour) {
    const FormatCase& c = GetParam();
    // 30 wide: rows of 30, 60 or 90 bytes, none a multiple of 4, so rows
    // only line up with an unpack alignment of 1. Storage is 32 x 32.
    const int w = 30, h = 32;
    const size_t n = static_cast<size_t>(c.channels);
    std::vector<unsigned char> data(static_cast<size_t>(w) * h * n, 0);
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            for (size_t ch = 0; ch < n; ++ch) {
                data[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * n + ch] = c.texel[ch];
            }
        }
    }
    ofTexture tex;
    tex.allocate(w, h, c.format);
    EXPECT_TRUE(tex.bAllocated());
    EXPECT_EQ(tex.getWidth(), w);
    EXPECT_EQ(tex.getHeight(), h);
    tex.loadData(data.data(), w, h);
    clearTo(100.0f / 255.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ofSetColor(255, 255, 0);
    tex.draw(10, 10, static_cast<float>(w), static_cast<float>(h));
    glDisable(GL_BLEND);
    const Frame f = grab();
    EXPECT_EQ(f.at(10 + 4, 10 + 12), c.lit) << "top left";
    EXPECT_EQ(f.at(10 + 25, 10 + 12), c.unlit) << "top right";
    EXPECT_EQ(f.at(10 + 4, 10 + 26), c.unlit) << "bottom left";
    EXPECT_EQ(f.at(5, 5), grey100);
    EXPECT_EQ(f.at(45, 30), grey100) << "right of the quad";
    tex.clear();
    EXPECT_FALSE(tex.bAllocated());
    EXPECT_EQ(tex.getTextureId(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TextureFormatTest,
    ::testing::Values(FormatCase{"Luminance", OF_TEX_LUMINANCE, 1, {200, 0, 0}, {200, 200, 0}, {0, 0, 0}},
                      // alpha 0 outside the quarter: the grey shows through
                      FormatCase{"LuminanceAlpha", OF_TEX_LUMINANCE_ALPHA, 2, {200, 255, 0}, {200, 200, 0},
                                 {100, 100, 100}},
                      FormatCase{"Rgb", OF_TEX_RGB, 3, {10, 200, 30}, {10, 200, 0}, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.name); });

// A batch of quads, as text draws: each shows exactly its own image
// rectangle, and with nearest filtering a magnified texel stays one flat
// block (linear filtering would blend neighbours across each block's edge).
TEST_F(TextureTest, QuadsShowTheirTexelRectanglesAndNearestKeepsTexelsFlat) {
    // 4 x 4 luminance, texel (x, y) = 40 + 50 * x + 10 * y: no two alike.
    const int n = 4;
    std::vector<unsigned char> data(n * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            data[static_cast<size_t>(y * n + x)] = static_cast<unsigned char>(40 + 50 * x + 10 * y);
        }
    }
    ofTexture tex;
    tex.allocate(n, n, OF_TEX_LUMINANCE, OF_TEX_NEAREST);
    tex.loadData(data.data(), n, n);
    clearTo(100.0f / 255.0f);
    ofSetColor(255, 255, 255);
    // Texels (0..1, 0..1) magnified to 20 x 20 each; texels (2..3, 1..2) 1:1.
    tex.drawQuads({{10, 10, 40, 40, 0, 0, 2, 2}, {100, 10, 2, 2, 2, 1, 2, 2}});
    const Frame f = grab();
    auto texel = [&](int x, int y) {
        const int v = data[static_cast<size_t>(y * n + x)];
        return Rgb{v, v, v};
    };
    for (int y = 10; y < 50; ++y) {
        for (int x = 10; x < 50; ++x) {
            ASSERT_EQ(f.at(x, y), texel((x - 10) / 20, (y - 10) / 20)) << "(" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(f.at(100, 10), texel(2, 1));
    EXPECT_EQ(f.at(101, 10), texel(3, 1));
    EXPECT_EQ(f.at(100, 11), texel(2, 2));
    EXPECT_EQ(f.at(101, 11), texel(3, 2));
    EXPECT_EQ(f.at(102, 10), grey100) << "right of the second quad";
    EXPECT_EQ(f.at(75, 30), grey100) << "between the quads";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, ReallocationReplacesTheGlNameAndForgetKeepsItAlive) {
    ofTexture tex;
    EXPECT_EQ(tex.getTextureId(), 0u);
    tex.allocate(640, 480, OF_TEX_LUMINANCE);
    const GLuint first = tex.getTextureId();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(glIsTexture(first), GL_TRUE);
    tex.allocate(320, 240, OF_TEX_LUMINANCE);
    EXPECT_EQ(glIsTexture(first), GL_FALSE) << "the earlier texture is released";
    const GLuint second = tex.getTextureId();
    tex.forget();
    EXPECT_EQ(tex.getTextureId(), 0u);
    EXPECT_FALSE(tex.bAllocated());
    EXPECT_EQ(glIsTexture(second), GL_TRUE) << "forget deletes nothing";
    glDeleteTextures(1, &second);
}

// A GLES 1.1 device may refuse storage of other sizes: the storage of a
// 640 x 480 image is 1024 x 512, and an upload fits exactly within it.
TEST_F(TextureTest, StorageIsTheNextPowerOfTwo) {
    ofTexture tex;
    tex.allocate(640, 480, OF_TEX_LUMINANCE);
    glBindTexture(GL_TEXTURE_2D, tex.getTextureId());
    const unsigned char texel = 255;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const struct {
        int x, y;
        GLenum error;
    } uploads[] = {{1023, 511, GL_NO_ERROR}, {1024, 0, GL_INVALID_VALUE}, {0, 512, GL_INVALID_VALUE}};
    for (const auto& u : uploads) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, u.x, u.y, 1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, &texel);
        EXPECT_EQ(glGetError(), u.error) << "texel at " << u.x << ", " << u.y;
    }
}

}  // namespace
