#pragma once

#include <vector>

// Pixel layouts a texture can hold.
enum ofTexFormat {
    OF_TEX_LUMINANCE,
    OF_TEX_LUMINANCE_ALPHA,
    OF_TEX_RGB,
};

// How a texture is sampled between texel centres.
enum ofTexFilter {
    OF_TEX_LINEAR,   // blends the four nearest texels (images drawn scaled)
    OF_TEX_NEAREST,  // takes the nearest texel: exact texels at texel centres (text)
};

// One quad of a batch: the screen rectangle (x, y, w, h) shows the image
// rectangle (sx, sy, sw, sh), given in texels, image row 0 at the top.
struct ofTexQuad {
    float x, y, w, h;
    float sx, sy, sw, sh;
};

// One GL texture. Storage is the next power of two of the image size; the
// image sits in its top-left corner. Construction makes no GL call: the GL
// name exists only between allocate and clear. Not copyable.
class ofTexture {
public:
    ofTexture();
    ~ofTexture();
    ofTexture(const ofTexture&) = delete;
    ofTexture& operator=(const ofTexture&) = delete;

    // Creates the GL texture for a w x h image; releases any earlier one.
    void allocate(int w, int h, ofTexFormat format, ofTexFilter filter = OF_TEX_LINEAR);
    // Deletes the GL texture, if any; no GL call when there is none.
    void clear();
    // Forgets the GL name without deleting it: after a lost context the name
    // may belong to another live object in the new one. Leaves the texture
    // not allocated, as clear does.
    void forget();

    // Uploads a w x h image in this texture's format into its top-left corner.
    void loadData(const unsigned char* data, int w, int h);
    // One quad from (x, y) to (x + w, y + h), image row 0 at the top. It shows
    // texels 1 .. width-1 (and likewise in t), so that linear filtering never
    // reaches the undefined storage beyond the image.
    void draw(float x, float y, float w, float h) const;
    // The quads in one draw call, each showing exactly its image rectangle.
    // Their vertices are built in storage kept here, so a batch that is no
    // larger than an earlier one allocates nothing.
    void drawQuads(const std::vector<ofTexQuad>& quads);

    bool bAllocated() const;
    int getWidth() const;   // image width, 0 when not allocated
    int getHeight() const;  // image height, 0 when not allocated
    unsigned int getTextureId() const;  // 0 when not allocated

private:
    unsigned int texId;
    int width, height;        // image size
    int texWidth, texHeight;  // storage size, powers of two
    ofTexFormat format;
    std::vector<float> quadVertices;   // drawQuads' scratch: x, y per vertex
    std::vector<float> quadTexCoords;  // and s, t
};
