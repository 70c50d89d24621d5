#pragma once

#include "ofBitmapFont.h"
#include "ofLog.h"

#include <atomic>
#include <mutex>
#include <vector>

class ofAppBaseWindow;
class ofGLResource;

// The core platform's process-wide state, in this one place; the Android
// layer keeps its own in ofxAndroidLifecycle. The Java side calls one entry at
// a time, setup, render and exit on the thread that owns the GL context (the
// GL thread); the notes say who else touches what.
struct ofCoreState {
    // Recorded by ofSetupOpenGL from the application's init, read by ofRunApp
    // and the frame-rate calls; not owned.
    ofAppBaseWindow* window = nullptr;

    // Written by ofBackground and read by each frame's clear: GL thread.
    float bgColor[4] = {200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1.0f};

    // Any thread: the Kinect worker logs from its own.
    std::atomic<ofLogLevel> logLevel{OF_LOG_WARNING};

    // The objects whose textures follow the application into a new context:
    // registered from the GL thread and, for the last clears, from the thread
    // that ends the process, always under the lock.
    std::mutex glResourcesLock;
    std::vector<ofGLResource*> glResources;

    // GL thread only. After the registry, so that it is destroyed first and
    // can still leave it.
    ofBitmapFont font;
};

// The one instance, built at library load (before the exit handler is
// registered, so it outlives the handler's deletion of the application).
ofCoreState& ofGetCoreState();
