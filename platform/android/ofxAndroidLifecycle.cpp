#include "ofxAndroidLifecycle.h"

namespace {
ofxAndroidLifecycle lifecycle;
}

// Bound at load, before any code runs: the state is in this file.
ofCoreEvents& ofEvents = lifecycle.events;

ofxAndroidLifecycle& ofxAndroidGetLifecycle() { return lifecycle; }

float ofxAndroidNextFrameRate(float average, float dt) {
    if (static_cast<double>(dt) > 0.00001) {
        const float fps = static_cast<float>(1.0 / static_cast<double>(dt));
        return 0.9f * average + 0.1f * fps;
    }
    return average;
}
