#pragma once

#include <string>

// Records the background colour that the frame's clear uses: each channel
// times the single-precision 1/255, alpha 1. Draws nothing itself.
void ofBackground(int r, int g, int b);
// The recorded background colour, red, green, blue, alpha in 0..1.
const float* ofBgColorPtr();

// Sets the current GL colour: each channel times the single-precision 1/255,
// clamped to 0..1, alpha 1. Textures are modulated by it.
void ofSetColor(int r, int g, int b);

// Draws text with the built-in 8 x 13 bitmap font; the pen starts at x with the
// cell top at y - 8. Blending is saved, set to source-alpha, and restored. The
// font's texture is an ordinary GL resource: a new context that does not know
// it gets a new one at the next call (ofReloadGLResources).
void ofDrawBitmapString(const std::string& text, float x, float y);

// Projection and modelview for a w x h surface: one unit is one pixel at
// depth 0, origin top left, y down.
void ofSetupScreen(int w, int h);
