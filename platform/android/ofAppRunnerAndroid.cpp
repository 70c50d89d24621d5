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
    // No image-file library to close: the platform here has none.
    if (s.app != nullptr) {
        s.app->exit();
        s.phase = ofxAndroidLifecycle::Phase::exited;
    }
    ofEventArgs args;
    ofNotifyEvent(ofEvents.exit, args);
    if (s.app != nullptr) {
        delete s.app;
        // Nothing may reach the freed object, even from a late caller.
        s.app = nullptr;
        s.phase = ofxAndroidLifecycle::Phase::destroyed;
    }
}
