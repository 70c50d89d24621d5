// The built-in bitmap font: the 8 x 13 glyphs of the generated table, kept in
// one luminance-alpha texture and drawn as one textured quad per character.

#include "ofBitmapFontGlyphs.h"
#include "ofGraphics.h"

#include <GLES/gl.h>

#include <vector>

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

// GL thread only. The name belongs to the context that was current when the
// texture was built; after a new surface it is dropped, not deleted.
GLuint fontTexture = 0;
bool fontTexturePrepared = false;
std::vector<GLfloat> vertexScratch;  // reused so that a frame allocates nothing
std::vector<GLfloat> texCoordScratch;

void prepareFontTexture() {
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
    glGenTextures(1, &fontTexture);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    // Nearest filtering at texel centres keeps every glyph pixel exactly
    // the current colour and every other pixel exactly what lies beneath.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, atlasSize, atlasSize, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                 texels.data());
    fontTexturePrepared = true;
}

void addQuad(int x, int y, int code) {
    const GLfloat x0 = static_cast<GLfloat>(x);
    const GLfloat y0 = static_cast<GLfloat>(y);
    const GLfloat x1 = x0 + cellW;
    const GLfloat y1 = y0 + cellH;
    // Cell edges on texel edges: each pixel centre samples one texel centre.
    const GLfloat s0 = static_cast<GLfloat>((code % 16) * cellW) / atlasSize;
    const GLfloat t0 = static_cast<GLfloat>((code / 16) * slotH) / atlasSize;
    const GLfloat s1 = s0 + static_cast<GLfloat>(cellW) / atlasSize;
    const GLfloat t1 = t0 + static_cast<GLfloat>(cellH) / atlasSize;
    const GLfloat v[] = {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1};
    const GLfloat t[] = {s0, t0, s1, t0, s0, t1, s1, t0, s1, t1, s0, t1};
    vertexScratch.insert(vertexScratch.end(), v, v + 12);
    texCoordScratch.insert(texCoordScratch.end(), t, t + 12);
}

}  // namespace

void ofUpdateBitmapCharacterTexture() {
    // Called for a new surface, whose context does not know the old name: it
    // may already stand for another texture there, so it is not deleted.
    fontTexture = 0;
    fontTexturePrepared = false;
}

void ofDrawBitmapString(const std::string& text, float x, float y) {
    if (!fontTexturePrepared) {
        prepareFontTexture();
    }

    const GLboolean blendWasOn = glIsEnabled(GL_BLEND);
    GLint blendSrc = GL_ONE;
    GLint blendDst = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC, &blendSrc);
    glGetIntegerv(GL_BLEND_DST, &blendDst);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    vertexScratch.clear();
    texCoordScratch.clear();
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
            addQuad(static_cast<int>(penX), static_cast<int>(penY), code);
        }
        penX += cellW;
    }

    if (!vertexScratch.empty()) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, fontTexture);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, vertexScratch.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texCoordScratch.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertexScratch.size() / 2));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_TEXTURE_2D);
    }

    glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
    if (!blendWasOn) {
        glDisable(GL_BLEND);
    }
}
