/*
 * Pairs an OpenCV image with a GL texture and puts off the upload until drawing. Flagging a change
 * only sets textureDirty; draw sees it, fetches packed pixels through the subclass's getPixels,
 * uploads them and resets the flag. allocate and clear bracket the lifetime of the storage and
 * also the registration through which a new GL context gets its texture rebuilt.
 */
#include "ofxCvImage.h"

#include "ofLog.h"

#include <opencv2/core/core_c.h>

ofxCvImage::ofxCvImage()
    : cvImage(nullptr),
      cvImageTemp(nullptr),
      pixels(nullptr),
      width(0),
      height(0),
      allocated(false),
      useTexture(true),
      textureDirty(true),
      channels(1),
      texFormat(OF_TEX_LUMINANCE) {}

// Virtual dispatch no longer reaches a subclass here, so an override of clear does not run on
// destruction.
ofxCvImage::~ofxCvImage() { ofxCvImage::clear(); }

void ofxCvImage::allocate(int w, int h) {
    if (allocated) {
        ofLog(OF_LOG_WARNING, "in allocate, reallocating a ofxCvImage");
        clear();
    }
    cvImage = cvCreateImage(cvSize(w, h), IPL_DEPTH_8U, channels);
    cvImageTemp = cvCreateImage(cvSize(w, h), IPL_DEPTH_8U, channels);
    width = w;
    height = h;
    allocated = true;
    if (useTexture) {
        tex.allocate(w, h, texFormat);
        textureDirty = true;
    }
    ofRegisterGLResource(this);
}

void ofxCvImage::clear() {
    if (!allocated) {
        return;
    }
    if (width > 0 && height > 0) {
        cvReleaseImage(&cvImage);
        cvReleaseImage(&cvImageTemp);
    }
    delete[] pixels;
    pixels = nullptr;
    width = 0;
    height = 0;
    if (useTexture) {
        tex.clear();
        textureDirty = true;
    }
    allocated = false;
    ofUnregisterGLResource(this);
}

float ofxCvImage::getWidth() const { return static_cast<float>(width); }

float ofxCvImage::getHeight() const { return static_cast<float>(height); }

bool ofxCvImage::bAllocated() const { return allocated; }

void ofxCvImage::setUseTexture(bool use) { useTexture = use; }

void ofxCvImage::flagImageChanged() { textureDirty = true; }

void ofxCvImage::draw(float x, float y, float w, float h) {
    if (!useTexture) {
        ofLog(OF_LOG_ERROR, "texture-less drawing not supported in OpenGL ES");
        return;
    }
    if (textureDirty) {
        // Also covers textures switched on after allocate, when none of the right size exists yet.
        if (tex.getWidth() != width || tex.getHeight() != height) {
            tex.allocate(width, height, texFormat);
        }
        tex.loadData(getPixels(), width, height);
        textureDirty = false;
    }
    tex.draw(x, y, w, h);
}

void ofxCvImage::reloadTexture() {
    if (!allocated || !useTexture) {
        return;
    }
    // Must come before allocate, which releases a texture it still holds: in the new context the
    // old name may belong to another texture.
    tex.forget();
    tex.allocate(width, height, texFormat);
    textureDirty = true;
}

void ofxCvImage::listTextures(std::vector<const ofTexture*>& out) const {
    if (tex.bAllocated()) {
        out.push_back(&tex);
    }
}
