#pragma once

// What lifecycle_driver reads of the platform beyond the JNI entries. The
// application's library keeps its internals to itself, so these live in a
// test copy of it, kinectzones_probe: the same static libraries and entry
// with these functions added. The driver looks them up by these C names.
#include "ofBaseApp.h"
#include "ofEvents.h"
#include "ofLog.h"

extern "C" {
float kz_probe_frame_rate();                    // ofGetFrameRate
float kz_probe_elapsed_time();                  // ofGetElapsedTimef
ofBaseApp* kz_probe_app();                      // ofGetAppPtr
void kz_probe_set_log_level(ofLogLevel level);  // ofSetLogLevel
ofCoreEvents* kz_probe_events();                // &ofEvents
}
