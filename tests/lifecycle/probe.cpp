/*
 * Forwards each C-named call straight to openFrameworks' global state and keeps none itself.
 */
#include "probe.h"

#include "ofxAndroid.h"

#include <jni.h>

extern "C" {
JNIEXPORT float kz_probe_frame_rate() { return ofGetFrameRate(); }
JNIEXPORT float kz_probe_elapsed_time() { return ofGetElapsedTimef(); }
JNIEXPORT ofBaseApp* kz_probe_app() { return ofGetAppPtr(); }
JNIEXPORT void kz_probe_set_log_level(ofLogLevel level) { ofSetLogLevel(level); }
// Address of the global itself, not a copy.
JNIEXPORT ofCoreEvents* kz_probe_events() { return &ofEvents; }
}
