#pragma once

// Seconds since the last ofResetElapsedTimeCounter, counted in whole
// milliseconds: float(ms) * 0.001f. Before the first reset, from the clock's
// own origin.
float ofGetElapsedTimef();
void ofResetElapsedTimeCounter();

// Seeds the C library's generator from the time of day and the process id.
void ofSeedRandom();
