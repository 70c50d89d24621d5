// Start-up and the exit handler on Android: the Java side calls init, which
// ends here; everything after runs from the JNI entries.

#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofEvents.h"
#include "ofUtils.h"
#include "ofxAndroid.h"
#include "ofxAndroidLifecycle.h"

#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

long long steadyMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

float ofGetElapsedTimef() {
    const long long ms = steadyMillis() - ofxAndroidGetLifecycle().elapsedOriginMs;
    return static_cast<float>(ms) * 0.001f;
}

void ofResetElapsedTimeCounter() { ofxAndroidGetLifecycle().elapsedOriginMs = steadyMillis(); }

void ofSeedRandom() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const unsigned long seed = static_cast<unsigned long>(tv.tv_sec) ^ static_cast<unsigned long>(tv.tv_usec) ^
                               static_cast<unsigned long>(getpid());
    std::srand(static_cast<unsigned int>(seed));
}

void ofSetupOpenGL(ofAppBaseWindow* window, int w, int h, int screenMode) {
    ofSetWindowPtr(window);
    window->setupOpenGL(w, h, screenMode);
}

void ofRunApp(ofBaseApp* app) {
    ofxAndroidLifecycle& s = ofxAndroidGetLifecycle();
    s.app = app;
    s.phase = ofxAndroidLifecycle::Phase::constructed;
    app->mouseX = 0;
    app->mouseY = 0;
    // Once per process: a second registration would delete the app twice.
    if (!s.exitHandlerRegistered) {
        std::atexit(ofExitCallback);
        s.exitHandlerRegistered = true;
    }
    ofAppBaseWindow* window = ofGetWindowPtr();
    if (window != nullptr) {
        window->initializeWindow();
    }
    ofSeedRandom();
    ofResetElapsedTimeCounter();
    if (window != nullptr) {
        window->runAppViaInfiniteLoop(app);
    }
}

ofBaseApp* ofGetAppPtr() { return ofxAndroidGetLifecycle().app; }

void ofExitCallback() {
    ofxAndroidLifecycle& s = ofxAndroidGetLifecycle();
    using Phase = ofxAndroidLifecycle::Phase;
    // On another thread than setup's (the sensor library exiting inside its
    // event call on the Kinect worker), the GL thread may still be running.
    const std::thread::id glThread = s.glThread.load();
    const bool elsewhere = glThread != std::thread::id() && glThread != std::this_thread::get_id();
    if (elsewhere) {
        // Waits for an entry in progress there. One that in turn waits for
        // the thread running this (a repeated setup closing the sensor) keeps
        // the lock: after a second the handler goes on without it.
        // (A polled try_lock: sanitizers see timed mutex waits poorly.)
        std::unique_lock<std::mutex> entry(s.entryLock, std::defer_lock);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!entry.try_lock() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        s.exitBegun = true;
    } else {
        s.exitBegun = true;  // an entry in progress here is the caller's own
    }
    // Ending elsewhere before the exit entry has finished, the GL thread may
    // be inside setup or the exit entry, which wait for the Kinect worker and
    // so cannot be held off, and the textures belong to its context: the
    // application stays as it is, for the process's end to reclaim.
    const bool ownsApp = !elsewhere || s.phase.load() == Phase::exited;
    // No image-file library to close: the platform here has none.
    if (ownsApp && s.app != nullptr) {
        s.app->exit();
        s.phase = Phase::exited;
    }
    ofEventArgs args;
    ofNotifyEvent(ofEvents.exit, args);
    if (ownsApp && s.app != nullptr) {
        delete s.app;
        // Nothing may reach the freed object, even from a late caller.
        s.app = nullptr;
        s.phase = Phase::destroyed;
    }
}
