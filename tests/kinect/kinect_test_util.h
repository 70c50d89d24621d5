#pragma once

#include "ofxKinect.h"

#include <dirent.h>
#include <dlfcn.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kinecttest {

constexpr int pixelCount = 640 * 480;

// The raw word that pixel i of the stand-in libfreenect's depth frame k holds.
inline uint16_t standInWord(int k, int i) {
    const int w = (k + i) % 4096;
    return static_cast<uint16_t>(w >= 2048 && (i & 0x2000) != 0 ? w + 2048 + (i & 0xc000) : w);
}

// Which stand-in frame a Distance image shows, or -1 for none. The first 4096
// pixels are one cycle of the pattern, and raw 0 occurs once in it.
inline int shownStandInFrame(const float* d) {
    const float zeroRaw = ofxKinect::rawToCentimeters(0);
    for (int i = 0; i < 4096; ++i) {
        if (d[i] == zeroRaw) {
            return (4096 - i) % 4096;
        }
    }
    return -1;
}

// Threads of this process, by their names (comm).
inline std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return names;
    }
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(dir);
    return names;
}

inline int threadCount() { return static_cast<int>(threadNames().size()); }

// The thread count to compare with later. A sanitizer's runtime may start a
// helper thread of its own at the first thread creation: have that happen
// first.
inline int baselineThreadCount() {
    std::thread([] {}).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return threadCount();
}

// The handle names its worker thread "ofxKinect".
inline int workerCount() {
    int n = 0;
    for (const std::string& name : threadNames()) {
        n += name == "ofxKinect" ? 1 : 0;
    }
    return n;
}

// Path of the shared object that provides a symbol in this process.
inline std::string libraryOf(const char* symbol) {
    void* p = dlsym(RTLD_DEFAULT, symbol);
    Dl_info info{};
    if (p == nullptr || dladdr(p, &info) == 0 || info.dli_fname == nullptr) {
        return std::string();
    }
    return info.dli_fname;
}

inline bool isStandIn() { return dlsym(RTLD_DEFAULT, "kz_fake_freenect") != nullptr; }

inline bool allZero(const float* d) {
    for (int i = 0; i < pixelCount; ++i) {
        if (d[i] != 0.0f) {
            return false;
        }
    }
    return true;
}

inline bool allZero(const unsigned char* d) {
    for (int i = 0; i < pixelCount; ++i) {
        if (d[i] != 0) {
            return false;
        }
    }
    return true;
}

inline double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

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
