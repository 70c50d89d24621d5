#pragma once

#include "ofEvents.h"

#include <jni.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class ofBaseApp;

// The Android platform's process-wide state: everything the JNI entries and
// the exit handler decide with, in this one place; the core layer keeps its
// own in ofCoreState. The Java side calls one entry at a time; setup, render
// and exit come on the GL thread. The notes say who else touches what.
struct ofxAndroidLifecycle {
    // What the recorded application has been through, as far as the entries
    // know. Frames are drawn only in setUp.
    enum class Phase { none, constructed, setUp, exited, destroyed };

    // The entries, one at a time, and the exit handler at process exit.
    ofBaseApp* app = nullptr;  // recorded by ofRunApp, cleared after deletion
    std::atomic<Phase> phase{Phase::none};
    bool exitHandlerRegistered = false;

    // The process may begin to end on a thread of its own (the sensor library
    // exits from inside its event call on the Kinect worker) while the GL
    // thread is inside an entry. The entries that use the application hold
    // entryLock throughout (the exit entry only to begin with: it waits for
    // the worker); the exit handler takes it and sets exitBegun, after which
    // those entries do nothing.
    std::mutex entryLock;
    std::atomic<bool> exitBegun{false};
    // The thread of the setup entry, recorded before the application's setup.
    std::atomic<std::thread::id> glThread{};

    // Written from any thread (the UI thread pauses while the GL thread
    // renders), so atomics; render reads each once per frame.
    std::atomic<bool> paused{true};  // until onSurfaceCreated or onResume
    std::atomic<int> surfaceWidth{320};
    std::atomic<int> surfaceHeight{480};

    // GL thread: render writes them, the application's draw reads the average.
    float frameRate = 0.0f;          // exponential average, what ofGetFrameRate returns
    float previousFrameTime = 0.0f;  // seconds, ofGetElapsedTimef of the last frame

    long long elapsedOriginMs = 0;  // set by ofResetElapsedTimeCounter in ofRunApp

    JavaVM* javaVM = nullptr;  // kept by JNI_OnLoad; nothing calls back into Java
    std::string appName;       // from setAppName; the application reads no files

    // The platform's global events, reached as ofEvents. Each has its own
    // lock: the touch entries and the exit handler notify them.
    ofCoreEvents events;
};

// The one instance, built at library load.
ofxAndroidLifecycle& ofxAndroidGetLifecycle();

// One step of the frame-rate average for a frame that ended dt seconds after
// the previous one: 0.9 * average + 0.1 * (1 / dt), in single precision with
// the division in double; unchanged when dt is not above 0.00001 s.
float ofxAndroidNextFrameRate(float average, float dt);
