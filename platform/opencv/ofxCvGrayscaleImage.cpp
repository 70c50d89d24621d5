/*
 * Moves pixels between callers, who see tightly packed rows, and OpenCV storage, whose rows may be
 * padded, by comparing row step with width.
 */
#include "ofxCvGrayscaleImage.h"

#include "ofLog.h"

#include <opencv2/core/core_c.h>

#include <cstring>

ofxCvGrayscaleImage::ofxCvGrayscaleImage() {
    // The base class's allocate reads both values, so they must be set before it runs.
    channels = 1;
    texFormat = OF_TEX_LUMINANCE;
}

void ofxCvGrayscaleImage::setFromPixels(const unsigned char* src, int w, int h) {
    if (w != width || h != height || !allocated) {
        ofLog(OF_LOG_ERROR, "in setFromPixels, size mismatch");
        return;
    }
    const int step = cvImage->widthStep;
    if (step == w) {
        std::memcpy(cvImage->imageData, src, static_cast<size_t>(w) * h);
    } else {
        // OpenCV pads rows to 4 bytes: width 30 gives step 32, so row 2 goes from offset 60 to 64.
        for (int y = 0; y < h; ++y) {
            std::memcpy(cvImage->imageData + static_cast<size_t>(y) * step, src + static_cast<size_t>(y) * w, w);
        }
    }
    flagImageChanged();
}

unsigned char* ofxCvGrayscaleImage::getPixels() {
    if (!allocated) {
        return nullptr;
    }
    const int step = cvImage->widthStep;
    auto* data = reinterpret_cast<unsigned char*>(cvImage->imageData);
    if (step == width) {
        return data;
    }
    // Kept until clear and refilled on each call; writes into it do not reach the storage.
    if (pixels == nullptr) {
        pixels = new unsigned char[static_cast<size_t>(width) * height];
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(pixels + static_cast<size_t>(y) * width, data + static_cast<size_t>(y) * step, width);
    }
    return pixels;
}
