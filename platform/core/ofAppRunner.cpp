/*
 * Reaches the current window through the core state on each call, so a window replaced by the
 * setter takes effect at the next frame-rate request or query.
 */
#include "ofAppRunner.h"

#include "ofCoreState.h"

ofAppBaseWindow* ofGetWindowPtr() { return ofGetCoreState().window; }

void ofSetWindowPtr(ofAppBaseWindow* window) { ofGetCoreState().window = window; }

void ofSetFrameRate(int targetRate) {
    ofAppBaseWindow* window = ofGetCoreState().window;
    if (window != nullptr) {
        window->setFrameRate(static_cast<float>(targetRate));
    }
}

float ofGetFrameRate() {
    ofAppBaseWindow* window = ofGetCoreState().window;
    return window != nullptr ? window->getFrameRate() : 0.0f;
}
