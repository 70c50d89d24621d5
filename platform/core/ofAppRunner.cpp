#include "ofAppRunner.h"

namespace {
ofAppBaseWindow* currentWindow = nullptr;
}

ofAppBaseWindow* ofGetWindowPtr() { return currentWindow; }

void ofSetWindowPtr(ofAppBaseWindow* window) { currentWindow = window; }

void ofSetFrameRate(int targetRate) {
    if (currentWindow != nullptr) {
        currentWindow->setFrameRate(static_cast<float>(targetRate));
    }
}

float ofGetFrameRate() {
    return currentWindow != nullptr ? currentWindow->getFrameRate() : 0.0f;
}
