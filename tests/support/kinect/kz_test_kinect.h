#pragma once

// The Kinect handle under test: the stand-in libfreenect's frames, which
// libfreenect is loaded, the handle's worker thread among the process's
// threads, and updating until a frame has come.

#include "ofxKinect.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace kinecttest {

constexpr int pixelCount = 640 * 480;

// The raw word that pixel i of the stand-in libfreenect's depth frame k holds.
uint16_t standInWord(int k, int i);

// Which stand-in frame a Distance image shows, or -1 for none. The first 4096
// pixels are one cycle of the pattern, and raw 0 occurs once in it.
int shownStandInFrame(const float* d);

// Threads of this process, by their names (comm).
std::vector<std::string> threadNames();

// How many threads this process has.
int threadCount();

// The thread count to compare with later. A sanitizer's runtime may start a
// helper thread of its own at the first thread creation: have that happen
// first.
int baselineThreadCount();

// The handle names its worker thread "ofxKinect".
int workerCount();

// Path of the shared object that provides a symbol in this process.
std::string libraryOf(const char* symbol);

// Whether the stand-in libfreenect (tests/fakes/freenect) is the one loaded.
bool isStandIn();

// Whether every pixel of a 640 x 480 image is 0.
bool allZero(const float* d);
bool allZero(const unsigned char* d);

// CPU time of the whole process so far, all threads.
double processCpuSeconds();

// Calls update() until pred() holds or the time is up; returns pred().
template <class Pred>
bool updateUntil(ofxKinect& k, Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        k.update();
        if (pred()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Seconds that f takes, by the wall clock.
template <class F>
double secondsFor(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace kinecttest
