#include "ofBitmapFont.h"

#include "ofBitmapFontGlyphs.h"
#include "ofCoreState.h"
#include "ofGraphics.h"

#include <GLES/gl.h>

namespace {

namespace glyphs = ofBitmapFontGlyphs;

constexpr int cellW = 8;   // pen advance and cell width
constexpr int cellH = 14;  // cell height: the 13-row font box and one empty row
constexpr int cellTopAboveY = 8;
constexpr float lineStep = 13.6f;

// Atlas: 16 x 8 slots of 8 x 16 texels, slot c for code c.
constexpr int atlasSize = 128;
constexpr int slotH = 16;
static_assert(glyphs::width == cellW && glyphs::height < cellH && glyphs::height <= slotH,
              "the font does not fit the 8 x 14 cell");

}  // namespace

ofBitmapFont::~ofBitmapFont() {
    atlas.forget();
    if (registered) {
        ofUnregisterGLResource(this);
    }
}

void ofBitmapFont::buildAtlas() {
    std::vector<unsigned char> texels(static_cast<size_t>(atlasSize) * atlasSize * 2, 0);
    for (int code = glyphs::firstCode; code <= glyphs::lastCode; ++code) {
        const int sx = (code % 16) * cellW;
        const int sy = (code / 16) * slotH;
        for (int row = 0; row < glyphs::height; ++row) {
            const unsigned char bits = glyphs::rows[code - glyphs::firstCode][row];
            for (int col = 0; col < cellW; ++col) {
                if (bits & (0x80 >> col)) {
                    const size_t i = (static_cast<size_t>(sy + row) * atlasSize + static_cast<size_t>(sx + col)) * 2;
                    texels[i] = 255;      // luminance: the current colour, unscaled
                    texels[i + 1] = 255;  // opaque
                }
            }
        }
    }
    // Nearest filtering at texel centres keeps every glyph pixel exactly
    // the current colour and every other pixel exactly what lies beneath.
    atlas.allocate(atlasSize, atlasSize, OF_TEX_LUMINANCE_ALPHA, OF_TEX_NEAREST);
    atlas.loadData(texels.data(), atlasSize, atlasSize);
    if (!registered) {
        ofRegisterGLResource(this);
        registered = true;
    }
}

void ofBitmapFont::listTextures(std::vector<const ofTexture*>& out) const {
    if (atlas.bAllocated()) {
        out.push_back(&atlas);
    }
}

void ofBitmapFont::reloadTexture() {
    // The name is the old context's: it may stand for another texture here.
    atlas.forget();
}

void ofBitmapFont::draw(const std::string& text, float x, float y) {
    if (!atlas.bAllocated()) {
        buildAtlas();
    }

    const GLboolean blendWasOn = glIsEnabled(GL_BLEND);
    GLint blendSrc = GL_ONE;
    GLint blendDst = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC, &blendSrc);
    glGetIntegerv(GL_BLEND_DST, &blendDst);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    quads.clear();
    float penX = x;
    float penY = y - cellTopAboveY;
    for (const char ch : text) {
        const int code = static_cast<unsigned char>(ch);
        if (code == '\n') {
            penX = x;
            penY += lineStep;
            continue;
        }
        if (code < glyphs::firstCode) {
            continue;
        }
        if (code <= glyphs::lastCode) {
            // The cell corner is the pen truncated.
            const float cx = static_cast<float>(static_cast<int>(penX));
            const float cy = static_cast<float>(static_cast<int>(penY));
            quads.push_back({cx, cy, cellW, cellH, static_cast<float>((code % 16) * cellW),
                             static_cast<float>((code / 16) * slotH), cellW, cellH});
        }
        penX += cellW;
    }
    atlas.drawQuads(quads);

    glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
    if (!blendWasOn) {
        glDisable(GL_BLEND);
    }
}

void ofDrawBitmapString(const std::string& text, float x, float y) { ofGetCoreState().font.draw(text, x, y); }
