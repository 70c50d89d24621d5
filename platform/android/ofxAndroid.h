#pragma once

// What the application's own JNI entry needs of the Android platform.

#include "ofAppAndroidWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofEvents.h"
#include "ofUtils.h"

// The application recorded by ofRunApp; null before it, and again once the
// exit handler has deleted it.
ofBaseApp* ofGetAppPtr();

// The exit handler that ofRunApp registers with atexit: the application's
// exit once more, the exit event, then the application's deletion.
void ofExitCallback();
