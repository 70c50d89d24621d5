#include "ofGraphics.h"

#include "ofCoreState.h"

#include <GLES/gl.h>

namespace {
float unitChannel(int v) {
    const float f = static_cast<float>(v) * (1.0f / 255.0f);
    // 255 times the single-precision 1/255 rounds to just above 1.
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}
}  // namespace

void ofBackground(int r, int g, int b) {
    const float scale = 1.0f / 255.0f;
    float* bgColor = ofGetCoreState().bgColor;
    bgColor[0] = static_cast<float>(r) * scale;
    bgColor[1] = static_cast<float>(g) * scale;
    bgColor[2] = static_cast<float>(b) * scale;
    bgColor[3] = 1.0f;
}

const float* ofBgColorPtr() { return ofGetCoreState().bgColor; }

void ofSetColor(int r, int g, int b) { glColor4f(unitChannel(r), unitChannel(g), unitChannel(b), 1.0f); }

void ofSetupScreen(int w, int h) {
    // A zero-sized surface would make glOrthof fail and keep the old matrix.
    const float width = static_cast<float>(w < 1 ? 1 : w);
    const float height = static_cast<float>(h < 1 ? 1 : h);
    // GLU has no GLES 1.1 build, so no gluPerspective/gluLookAt camera: an
    // orthographic projection gives the same mapping at depth 0, one unit per
    // pixel, origin top left, y down, with the surface as the clip rectangle.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0.0f, width, height, 0.0f, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
