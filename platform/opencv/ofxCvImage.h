#pragma once

#include "ofGLResources.h"
#include "ofTexture.h"

struct _IplImage;

// An image in OpenCV storage with a texture for drawing. Construction
// allocates nothing; allocate creates the storage and, with textures on, the
// texture. Not copyable: it owns C handles.
class ofxCvImage : public ofGLResource {
public:
    ofxCvImage();
    virtual ~ofxCvImage();
    ofxCvImage(const ofxCvImage&) = delete;
    ofxCvImage& operator=(const ofxCvImage&) = delete;

    // Creates w x h storage (and a scratch image of the same size). An image
    // that is already allocated is cleared first, with a warning.
    void allocate(int w, int h);
    // Releases storage and texture; nothing when not allocated.
    virtual void clear();

    float getWidth() const;
    float getHeight() const;
    bool bAllocated() const;

    void setUseTexture(bool useTexture);
    // Marks the pixels changed, so the next draw uploads them.
    void flagImageChanged();

    // Uploads the pixels when they changed since the last upload, then draws
    // the texture from (x, y) to (x + w, y + h).
    void draw(float x, float y, float w, float h);

    // The pixels, row-major with a stride of the width. The image's own
    // storage when its rows are packed already, else a packed copy.
    virtual unsigned char* getPixels() = 0;

    // A new GL context: forgets the old texture name, creates the texture
    // here and marks the pixels for upload. Nothing when not allocated or
    // when textures are off. Registered from allocate until clear.
    void reloadTexture() override;
    void listTextures(std::vector<const ofTexture*>& out) const override;

protected:
    _IplImage* cvImage;
    _IplImage* cvImageTemp;
    unsigned char* pixels;  // packed copy, made only for padded rows
    int width, height;
    bool allocated;
    bool useTexture;
    bool textureDirty;
    int channels;
    ofTexFormat texFormat;
    ofTexture tex;
};
