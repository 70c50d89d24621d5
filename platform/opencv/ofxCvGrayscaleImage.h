#pragma once

#include "ofxCvImage.h"

// An unsigned 8-bit, one-channel image.
class ofxCvGrayscaleImage : public ofxCvImage {
public:
    ofxCvGrayscaleImage();

    // Copies a w x h image into the storage and marks it changed; refused,
    // with an error, when the size is not the allocated size.
    void setFromPixels(const unsigned char* src, int w, int h);
    unsigned char* getPixels() override;
};
