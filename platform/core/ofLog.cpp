/*
 * Drops messages below the level held in the shared core state and passes the rest to the Android
 * log under a translated priority.
 */
#include "ofLog.h"

#include "ofCoreState.h"

#include <android/log.h>

namespace {

int androidPriority(ofLogLevel level) {
    switch (level) {
    case OF_LOG_VERBOSE: return ANDROID_LOG_VERBOSE;
    case OF_LOG_NOTICE: return ANDROID_LOG_INFO;
    case OF_LOG_WARNING: return ANDROID_LOG_WARN;
    case OF_LOG_ERROR: return ANDROID_LOG_ERROR;
    case OF_LOG_FATAL_ERROR: return ANDROID_LOG_FATAL;
    case OF_LOG_SILENT: return ANDROID_LOG_SILENT;
    }
    // Reached only by a value that matches no enumerator, such as a cast integer.
    return ANDROID_LOG_SILENT;
}

}  // namespace

void ofLog(ofLogLevel level, const std::string& message) {
    // SILENT is the highest level, so the comparison alone would let a message sent with it
    // through. At WARNING (2), NOTICE (1) is dropped and ERROR (3) written. Relaxed order suffices
    // because the level publishes no other data.
    if (level == OF_LOG_SILENT || level < ofGetCoreState().logLevel.load(std::memory_order_relaxed)) {
        return;
    }
    __android_log_write(androidPriority(level), "OF", message.c_str());
}

void ofSetLogLevel(ofLogLevel level) {
    ofGetCoreState().logLevel.store(level, std::memory_order_relaxed);
    // liblog filters on its own as well (info by default); let ours decide.
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

ofLogLevel ofGetLogLevel() { return ofGetCoreState().logLevel.load(std::memory_order_relaxed); }
