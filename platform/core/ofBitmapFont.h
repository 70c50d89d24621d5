#pragma once

#include "ofGLResources.h"
#include "ofTexture.h"

#include <string>
#include <vector>

// The built-in 8 x 13 bitmap font: the glyphs of the generated table in one
// luminance-alpha atlas, drawn as one textured quad per character, all of a
// string in one draw call. The atlas is built at the first use, and again at
// the first use after a new context. GL thread only; the one instance lives
// in the core state, and ofDrawBitmapString draws with it.
class ofBitmapFont : public ofGLResource {
public:
    ofBitmapFont() = default;
    // Leaves the registry; the atlas name is forgotten, not deleted: the
    // process is ending, and its context may be gone or another's.
    ~ofBitmapFont();
    ofBitmapFont(const ofBitmapFont&) = delete;
    ofBitmapFont& operator=(const ofBitmapFont&) = delete;

    // Draws text with the pen starting at x and the cell top at y - 8.
    void draw(const std::string& text, float x, float y);

    void listTextures(std::vector<const ofTexture*>& out) const override;
    // Forgets the atlas; the next draw builds it in the current context.
    void reloadTexture() override;

private:
    void buildAtlas();

    ofTexture atlas;
    bool registered = false;       // from the first build to the destructor
    std::vector<ofTexQuad> quads;  // reused so that a frame allocates nothing
};
