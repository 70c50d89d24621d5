// Benchmark 2: the frame conversion inside ofxKinect::update, the real one,
// fed by Debian's fakenect replay library (scripts/bench.sh puts it on the
// library path) from a recording written here, against a plain two-table
// lookup pass over the same frames.
#include "alloc_count.h"
#include "bench_table.h"
#include "ofxKinect.h"
#include "scenes.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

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

// The recording: kDistinct raw frames, each marked by its number in pixel 0,
// and an index that replays them in turn every kGapSeconds.
struct Recording {
    std::string dir;
    std::vector<std::vector<uint16_t>> raw;

    Recording() {
        char tmpl[] = "/tmp/kz-bench-replay-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            return;
        }
        dir = tmpl;
        for (int j = 0; j < kDistinct; ++j) {
            std::vector<uint16_t> frame = bench::rawFrame(bench::Scene::mixed, static_cast<unsigned>(j));
            frame[0] = static_cast<uint16_t>(j);
            const std::string path = dir + "/frame-" + std::to_string(j) + ".pgm";
            std::FILE* f = std::fopen(path.c_str(), "wb");
            std::fprintf(f, "P5 %d %d 65535\n", bench::width, bench::height);
            std::fwrite(frame.data(), sizeof(uint16_t), frame.size(), f);  // little-endian words, as recorded
            std::fclose(f);
            raw.push_back(std::move(frame));
        }
        // The replay reads a frame's time from its file name: one link per
        // frame, each to one of the distinct files.
        std::FILE* index = std::fopen((dir + "/INDEX.txt").c_str(), "w");
        for (int k = 0; k < kFrames + kSpareFrames; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "d-%.6f-%u-%05d.pgm", 1.0 + k * kGapSeconds, 1000u + k, k);
            const std::string target = "frame-" + std::to_string(k % kDistinct) + ".pgm";
            if (symlink(target.c_str(), (dir + "/" + name).c_str()) != 0) {
                std::perror("symlink");
            }
            std::fprintf(index, "%s\n", name);
        }
        std::fclose(index);
    }

    ~Recording() {
        if (!dir.empty()) {
            const std::string cmd = "rm -rf '" + dir + "'";
            if (std::system(cmd.c_str()) != 0) {
                std::fprintf(stderr, "could not remove %s\n", dir.c_str());
            }
        }
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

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
    if (rec.raw.size() != kDistinct) {
        state.SkipWithError("could not write the recording");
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

    std::vector<double> updateNs, plainNs;
    long allocations = 0;
    float lastMarker = distance[0];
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
            if (distance[0] != lastMarker) {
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
        lastMarker = distance[0];
        const int j = static_cast<int>(std::find(distanceTable, distanceTable + kDistinct, lastMarker) - distanceTable);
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
    state.counters["update_median_ns"] = median(updateNs);
    state.counters["plain_median_ns"] = median(plainNs);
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
