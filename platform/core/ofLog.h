#pragma once

#include <string>

// Levels in increasing severity. A message is written when its level is at
// least the current level (warning by default).
enum ofLogLevel {
    OF_LOG_VERBOSE,
    OF_LOG_NOTICE,
    OF_LOG_WARNING,
    OF_LOG_ERROR,
    OF_LOG_FATAL_ERROR,
    OF_LOG_SILENT  // as a current level: nothing is written
};

// Writes message to the Android log with the tag "OF" when level is at least
// the current level. Thread-safe: the Kinect worker logs from its own thread.
void ofLog(ofLogLevel level, const std::string& message);

void ofSetLogLevel(ofLogLevel level);
ofLogLevel ofGetLogLevel();
