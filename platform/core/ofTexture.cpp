#include "ofTexture.h"

#include <GLES/gl.h>

namespace {

int nextPow2(int v) {
    int p = 1;
    while (p < v) {
        p <<= 1;
    }
    return p;
}

GLenum glFormat(ofTexFormat f) {
    switch (f) {
        case OF_TEX_LUMINANCE:
            return GL_LUMINANCE;
        case OF_TEX_LUMINANCE_ALPHA:
            return GL_LUMINANCE_ALPHA;
        case OF_TEX_RGB:
            return GL_RGB;
    }
    return GL_LUMINANCE;
}

// Every textured draw: the texture bound and enabled, the arrays set, one
// draw call, then texturing and the arrays switched off again.
void drawTextured(GLuint texId, GLenum mode, const GLfloat* vertices, const GLfloat* texCoords, GLsizei count) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texId);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glDrawArrays(mode, 0, count);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
}

}  // namespace

ofTexture::ofTexture() : texId(0), width(0), height(0), texWidth(0), texHeight(0), format(OF_TEX_LUMINANCE) {}

ofTexture::~ofTexture() { clear(); }

void ofTexture::allocate(int w, int h, ofTexFormat f, ofTexFilter filter) {
    clear();
    width = w;
    height = h;
    format = f;
    // GLES 1.1 requires power-of-two sizes; the image lives in the top-left.
    texWidth = nextPow2(w);
    texHeight = nextPow2(h);

    GLuint id = 0;
    glGenTextures(1, &id);
    texId = id;
    glBindTexture(GL_TEXTURE_2D, id);
    const GLenum fmt = glFormat(f);
    // Storage only: the contents stay undefined until the first loadData.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(fmt), texWidth, texHeight, 0, fmt, GL_UNSIGNED_BYTE, nullptr);
    const GLint glFilter = filter == OF_TEX_NEAREST ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, glFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, glFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The current colour tints every texel.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void ofTexture::clear() {
    if (texId != 0) {
        const GLuint id = texId;
        glDeleteTextures(1, &id);
    }
    forget();
}

void ofTexture::forget() {
    texId = 0;
    width = height = 0;
    texWidth = texHeight = 0;
}

void ofTexture::loadData(const unsigned char* data, int w, int h) {
    if (texId == 0 || data == nullptr || w <= 0 || h <= 0 || w > texWidth || h > texHeight) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texId);
    // Rows are packed: a 640-byte luminance row has no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum fmt = glFormat(format);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, fmt, GL_UNSIGNED_BYTE, data);
}

void ofTexture::draw(float x, float y, float w, float h) const {
    if (texId == 0) {
        return;
    }
    // Texels 1 .. width-1: linear filtering never reaches beyond the image.
    const GLfloat s0 = 1.0f / static_cast<float>(texWidth);
    const GLfloat t0 = 1.0f / static_cast<float>(texHeight);
    const GLfloat s1 = static_cast<float>(width - 1) / static_cast<float>(texWidth);
    const GLfloat t1 = static_cast<float>(height - 1) / static_cast<float>(texHeight);

    // Image row 0 is texture row 0 (t0), drawn along the top edge at y.
    const GLfloat vertices[] = {x, y, x + w, y, x, y + h, x + w, y + h};
    const GLfloat texCoords[] = {s0, t0, s1, t0, s0, t1, s1, t1};

    drawTextured(texId, GL_TRIANGLE_STRIP, vertices, texCoords, 4);
}

void ofTexture::drawQuads(const std::vector<ofTexQuad>& quads) {
    if (texId == 0 || quads.empty()) {
        return;
    }
    quadVertices.clear();
    quadTexCoords.clear();
    const GLfloat tw = static_cast<GLfloat>(texWidth);
    const GLfloat th = static_cast<GLfloat>(texHeight);
    for (const ofTexQuad& q : quads) {
        const GLfloat x0 = q.x, y0 = q.y, x1 = q.x + q.w, y1 = q.y + q.h;
        // Quad edges on texel edges: with nearest filtering each pixel centre
        // then samples one texel centre.
        const GLfloat s0 = q.sx / tw, t0 = q.sy / th;
        const GLfloat s1 = s0 + q.sw / tw, t1 = t0 + q.sh / th;
        // Two triangles per quad: a batch of strips would need one call each.
        const GLfloat v[] = {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1};
        const GLfloat t[] = {s0, t0, s1, t0, s0, t1, s1, t0, s1, t1, s0, t1};
        quadVertices.insert(quadVertices.end(), v, v + 12);
        quadTexCoords.insert(quadTexCoords.end(), t, t + 12);
    }
    drawTextured(texId, GL_TRIANGLES, quadVertices.data(), quadTexCoords.data(),
                 static_cast<GLsizei>(quadVertices.size() / 2));
}

bool ofTexture::bAllocated() const { return texId != 0; }

int ofTexture::getWidth() const { return width; }

int ofTexture::getHeight() const { return height; }

unsigned int ofTexture::getTextureId() const { return texId; }
