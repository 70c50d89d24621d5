// Benchmark 2: the frame conversion inside ofxKinect::update, the real one,
// fed by Debian's fakenect replay library (scripts/bench.sh puts it on the
// library path) from a recording of data/'s scenes, against a plain two-table
// lookup pass over the same frames.
#include "alloc_count.h"
#include "bench_table.h"
#include "images.h"
#include "median.h"
#include "ofxKinect.h"
#include "scenes.h"
#include "scratch.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 600;       // converted and timed frames
constexpr int kSpareFrames = 100;  // recorded beyond those, so the replay outlasts the run
constexpr int kDistinct = 8;       // distinct frames, replayed in turn
constexpr double kGapSeconds = 0.002;

const char* const kScene = "person";

// The recording: kDistinct frames of the scene, told apart by their marker
// pixel, replayed in turn every kGapSeconds; and their raw words.
struct Recording {
    std::string dir;
    std::string error;
    std::vector<scenes::Frame> raw;

    Recording() {
        dir = bench::makeScratchDir("bench-replay");
        if (dir.empty()) {
            error = "cannot make a folder for the recording";
            return;
        }
        scenes::Recording r;
        r.scene = kScene;
        r.frames = kDistinct;
        r.intervalSeconds = kGapSeconds;
        r.entries = kFrames + kSpareFrames;
        if (!scenes::writeRecording(dir, r, error)) {
            return;
        }
        for (int j = 0; j < kDistinct; ++j) {
            raw.push_back(scenes::makeFrame(kScene, j, kDistinct));
        }
    }

    ~Recording() { bench::removeScratchDir(dir); }
};

// The pass the conversion is held against: both tables, nothing else.
__attribute__((noinline)) void plainLookup(const uint16_t* raw, const float* distanceTable,
                                           const unsigned char* depthTable, float* distance, unsigned char* depth) {
    for (int i = 0; i < bench::pixels; ++i) {
        distance[i] = distanceTable[raw[i]];
        depth[i] = depthTable[raw[i]];
    }
}

void conversion(benchmark::State& state) {
    Recording rec;
    if (!rec.error.empty()) {
        state.SkipWithError(("could not write the recording: " + rec.error).c_str());
        return;
    }
    setenv("FAKENECT_PATH", rec.dir.c_str(), 1);

    float distanceTable[2048];
    unsigned char depthTable[2048];
    for (int r = 0; r < 2048; ++r) {
        distanceTable[r] = ofxKinect::rawToCentimeters(static_cast<uint16_t>(r));
        depthTable[r] = ofxKinect::rawToDepthByte(static_cast<uint16_t>(r));
    }
    std::vector<float> plainDistance(bench::pixels);
    std::vector<unsigned char> plainDepth(bench::pixels);

    ofxKinect kinect;
    kinect.init(false, false, false);  // no textures: the upload is not part of the conversion
    if (!kinect.open()) {
        state.SkipWithError("no sensor: run under Debian's fakenect replay library (see scripts/bench.sh)");
        return;
    }
    const float* distance = kinect.getDistancePixels();
    // The distances of the recorded frames' markers, frame by frame.
    const float* const markers = distanceTable + scenes::frameMarker(0);

    std::vector<double> updateNs, plainNs;
    long allocations = 0;
    float lastMarker = distance[scenes::markerPixel];
    bool correct = true;
    for (auto _ : state) {
        // Spin until a frame has been converted; only that call is timed.
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
        double ns = -1;
        while (ns < 0) {
            bench::startCountingAllocations();
            const Clock::time_point t0 = Clock::now();
            kinect.update();
            const Clock::time_point t1 = Clock::now();
            const long a = bench::stopCountingAllocations();
            if (distance[scenes::markerPixel] != lastMarker) {
                ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
                allocations += a;
            } else if (t1 > giveUp) {
                break;
            }
        }
        if (ns < 0) {
            state.SkipWithError("the replay stopped delivering frames");
            break;
        }
        lastMarker = distance[scenes::markerPixel];
        const int j = static_cast<int>(std::find(markers, markers + kDistinct, lastMarker) - markers);
        if (j >= kDistinct) {
            state.SkipWithError("a frame that was not recorded");
            break;
        }
        const Clock::time_point t0 = Clock::now();
        plainLookup(rec.raw[j].data(), distanceTable, depthTable, plainDistance.data(), plainDepth.data());
        const Clock::time_point t1 = Clock::now();
        benchmark::ClobberMemory();
        correct = correct && std::memcmp(plainDistance.data(), distance, sizeof(float) * bench::pixels) == 0 &&
                  std::memcmp(plainDepth.data(), kinect.getDepthPixels(), bench::pixels) == 0;
        updateNs.push_back(ns);
        plainNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        state.SetIterationTime(ns * 1e-9);
    }
    kinect.close();
    if (!correct) {
        state.SkipWithError("the conversion differs from the plain table lookup");
        return;
    }
    state.counters["update_median_ns"] = bench::median(updateNs);
    state.counters["plain_median_ns"] = bench::median(plainNs);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

const bool registered = [] {
    // One run: the replay is a stream in real time, and it plays once per process.
    benchmark::RegisterBenchmark("conversion/update", conversion)
        ->Iterations(kFrames)
        ->Repetitions(1)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    bench::addRatio({"2", "conversion in ofxKinect::update vs plain two-table pass",
                     {"conversion/update", "update_median_ns"},
                     {"conversion/update", "plain_median_ns"},
                     1.5});
    bench::addAllocations({"4", "allocations per frame, conversion", "conversion/update", 0});
    return true;
}();

}  // namespace
