#pragma once

class ofBaseApp;

// The window the platform draws through. The Android window ignores size,
// mode and frame-rate requests: the Java side owns the surface and the pace.
class ofAppBaseWindow {
public:
    virtual ~ofAppBaseWindow() {}
    virtual void setupOpenGL(int w, int h, int screenMode) { (void)w; (void)h; (void)screenMode; }
    virtual void initializeWindow() {}
    virtual void runAppViaInfiniteLoop(ofBaseApp* app) { (void)app; }
    virtual void setFrameRate(float targetRate) { (void)targetRate; }
    virtual float getFrameRate() { return 0.0f; }
};

// The current window, recorded by ofSetupOpenGL; null until then.
ofAppBaseWindow* ofGetWindowPtr();
void ofSetWindowPtr(ofAppBaseWindow* window);

// Passes the request to the current window; does nothing without one.
void ofSetFrameRate(int targetRate);
// The current window's frame-rate average; 0 without a window.
float ofGetFrameRate();

// Start-up, provided by the Android platform layer.
void ofSetupOpenGL(ofAppBaseWindow* window, int w, int h, int screenMode);
void ofRunApp(ofBaseApp* app);
