#pragma once

#include "ofAppRunner.h"

// The Android window: the Java side owns the surface, its size and the pace
// of frames, so size, mode and frame-rate requests do nothing here. It holds
// no data; the lifecycle state it serves lives in ofxAndroidLifecycle.
class ofAppAndroidWindow : public ofAppBaseWindow {
public:
    void setupOpenGL(int w, int h, int screenMode) override;
    void initializeWindow() override;
    // Records app as the application the JNI entries call, and returns: the
    // Java side's renderer runs the loop.
    void runAppViaInfiniteLoop(ofBaseApp* app) override;
    void setFrameRate(float targetRate) override;
    // The frame-rate average of the render entry.
    float getFrameRate() override;
};
