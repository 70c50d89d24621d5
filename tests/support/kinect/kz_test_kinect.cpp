#include "kz_test_kinect.h"

#include <dirent.h>
#include <dlfcn.h>
#include <time.h>

#include <fstream>

namespace kinecttest {

uint16_t standInWord(int k, int i) {
    // Words rise by one per pixel and wrap at 4096. From 2048 up, pixels with bit 13 set get
    // higher bits too: k = 0, i = 10240 gives w = 2048 and the word 4096. The largest sum still
    // fits 16 bits.
    const int w = (k + i) % 4096;
    return static_cast<uint16_t>(w >= 2048 && (i & 0x2000) != 0 ? w + 2048 + (i & 0xc000) : w);
}

int shownStandInFrame(const float* d) {
    const float zeroRaw = ofxKinect::rawToCentimeters(0);
    for (int i = 0; i < 4096; ++i) {
        if (d[i] == zeroRaw) {
            // Inverts standInWord: frame 5 has raw 0 at pixel 4091, and 4096 - 4091 = 5. The outer
            // modulo turns pixel 0 into frame 0, so frame numbers come back modulo 4096.
            return (4096 - i) % 4096;
        }
    }
    return -1;
}

std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return names;
    }
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        // A thread that ends before its file is read still counts, with an empty name.
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(dir);
    return names;
}

int threadCount() { return static_cast<int>(threadNames().size()); }

int baselineThreadCount() {
    std::thread([] {}).join();
    // Gives the thread list time to settle before it is counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return threadCount();
}

int workerCount() {
    int n = 0;
    for (const std::string& name : threadNames()) {
        n += name == "ofxKinect" ? 1 : 0;
    }
    return n;
}

std::string libraryOf(const char* symbol) {
    void* p = dlsym(RTLD_DEFAULT, symbol);
    Dl_info info{};
    if (p == nullptr || dladdr(p, &info) == 0 || info.dli_fname == nullptr) {
        return std::string();
    }
    return info.dli_fname;
}

bool isStandIn() { return dlsym(RTLD_DEFAULT, "kz_fake_freenect") != nullptr; }

bool allZero(const float* d) {
    for (int i = 0; i < pixelCount; ++i) {
        if (d[i] != 0.0f) {
            return false;
        }
    }
    return true;
}

bool allZero(const unsigned char* d) {
    for (int i = 0; i < pixelCount; ++i) {
        if (d[i] != 0) {
            return false;
        }
    }
    return true;
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace kinecttest
