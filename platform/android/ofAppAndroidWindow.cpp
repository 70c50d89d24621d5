/*
 * Leaves the set-up and pacing requests empty, and exchanges the application pointer and the
 * measured frame rate with the shared lifecycle state.
 */
#include "ofAppAndroidWindow.h"

#include "ofLog.h"
#include "ofxAndroidLifecycle.h"

void ofAppAndroidWindow::setupOpenGL(int, int, int) {}

void ofAppAndroidWindow::initializeWindow() {}

void ofAppAndroidWindow::runAppViaInfiniteLoop(ofBaseApp* app) {
    ofLog(OF_LOG_NOTICE, "runAppViaInfiniteLoop");
    ofxAndroidGetLifecycle().app = app;
}

void ofAppAndroidWindow::setFrameRate(float) {}

float ofAppAndroidWindow::getFrameRate() { return ofxAndroidGetLifecycle().frameRate; }
