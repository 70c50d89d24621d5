// Benchmark 1: the per-frame analysis as testApp::update runs it (one pass for
// the bands and the mask, written into the mask image's own storage, which is
// marked changed), against an OpenCV version written the usual way and against
// a memory floor.
#include "alloc_count.h"
#include "bench_table.h"
#include "images.h"
#include "ofxCvGrayscaleImage.h"
#include "zones.h"

#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// data/'s scenes: a person close up (some bands count, edges near the vote),
// everything near (every block counts), a room with nothing near.
const char* const kScenes[] = {"person", "near", "room"};

// One frame per scene, converted by the Kinect handle, built once.
const bench::Images& sceneImages(int scene) {
    static const bench::Images images[] = {bench::convertedFrame(kScenes[0], 0, 1),
                                           bench::convertedFrame(kScenes[1], 0, 1),
                                           bench::convertedFrame(kScenes[2], 0, 1)};
    return images[scene];
}

// The mask image as setup leaves it, without a texture (no GL here).
struct MaskImage {
    ofxCvGrayscaleImage image;
    MaskImage() {
        image.setUseTexture(false);
        image.allocate(bench::width, bench::height);
    }
};

struct Counts {
    int c[4];
    bool operator==(const Counts& o) const { return std::memcmp(c, o.c, sizeof c) == 0; }
};

// What testApp::update does once it has the Distance image. The Depth image's
// copy into the mask is left out there: the pass overwrites all of it.
Counts fastUpdate(ofxCvGrayscaleImage& mask, const float* d, const unsigned char*) {
    unsigned char* p = mask.getPixels();
    if (mask.getWidth() != 640.0f || mask.getHeight() != 480.0f) {
        return {{-1, -1, -1, -1}};
    }
    mask.flagImageChanged();
    const zones::BandCounts b = zones::analyseFrame(d, p);
    return {{b.left, b.down, b.up, b.right}};
}

// The same work done plainly: four band passes, then the mask pass.
Counts straightforwardUpdate(ofxCvGrayscaleImage& mask, const float* d, const unsigned char* depth) {
    Counts c{{zones::countBand(d, 0), zones::countBand(d, 160), zones::countBand(d, 320), zones::countBand(d, 480)}};
    mask.setFromPixels(depth, bench::width, bench::height);
    zones::fillNearMask(d, mask.getPixels(), bench::pixels);
    return c;
}

// The same work as an engineer would write it with OpenCV: one compare for the
// mask, straight into the mask image, then countNonZero on every 40 x 40 block.
Counts opencvUpdate(ofxCvGrayscaleImage& mask, const float* d, const unsigned char*) {
    mask.flagImageChanged();
    const cv::Mat distance(bench::height, bench::width, CV_32F, const_cast<float*>(d));
    cv::Mat near(bench::height, bench::width, CV_8U, mask.getPixels());
    cv::compare(distance, cv::Scalar(zones::nearThreshold), near, cv::CMP_LT);
    Counts c{{0, 0, 0, 0}};
    for (int band = 0; band < 4; ++band) {
        for (int bx = 0; bx < 4; ++bx) {
            for (int by = 0; by < 12; ++by) {
                const cv::Rect block(band * 160 + bx * 40, by * 40, 40, 40);
                c.c[band] += cv::countNonZero(near(block)) > zones::blockVotes ? 1 : 0;
            }
        }
    }
    return c;
}

// The floor: one pass that reads every float and writes one byte for each,
// with the fewest instructions that touch all of it (a saturating narrowing
// of the raw bits; the bytes mean nothing).
__attribute__((noinline)) void floorPass(const float* d, unsigned char* out) {
    for (int i = 0; i < bench::pixels; i += 16) {
        const __m128i a = _mm_castps_si128(_mm_loadu_ps(d + i));
        const __m128i b = _mm_castps_si128(_mm_loadu_ps(d + i + 4));
        const __m128i c = _mm_castps_si128(_mm_loadu_ps(d + i + 8));
        const __m128i e = _mm_castps_si128(_mm_loadu_ps(d + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, e)));
    }
}

using UpdateFn = Counts (*)(ofxCvGrayscaleImage&, const float*, const unsigned char*);

void runUpdate(benchmark::State& state, int s, UpdateFn fn) {
    const bench::Images& im = sceneImages(s);
    MaskImage mask;
    // Every variant must do the same job: check it against the plain one.
    MaskImage check;
    const Counts want = straightforwardUpdate(check.image, im.distance.data(), im.depth.data());
    const Counts got = fn(mask.image, im.distance.data(), im.depth.data());
    if (!(got == want) || std::memcmp(mask.image.getPixels(), check.image.getPixels(), bench::pixels) != 0) {
        state.SkipWithError("result differs from the straightforward path");
        return;
    }
    long allocations = 0;
    Counts c{};
    for (auto _ : state) {
        bench::startCountingAllocations();
        c = fn(mask.image, im.distance.data(), im.depth.data());
        allocations += bench::stopCountingAllocations();
        benchmark::DoNotOptimize(c);
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["L"] = c.c[0];
    state.counters["D"] = c.c[1];
    state.counters["U"] = c.c[2];
    state.counters["R"] = c.c[3];
}

void runFloor(benchmark::State& state, int s) {
    const bench::Images& im = sceneImages(s);
    std::string out(bench::pixels, '\0');
    for (auto _ : state) {
        floorPass(im.distance.data(), reinterpret_cast<unsigned char*>(&out[0]));
        benchmark::ClobberMemory();
    }
}

// So that the allocation count is the worst repetition's.
double largest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

const bool registered = [] {
    for (int s = 0; s < 3; ++s) {
        const std::string scene = kScenes[s];
        benchmark::RegisterBenchmark(("analysis/fast/" + scene).c_str(), runUpdate, s, &fastUpdate)
            ->ComputeStatistics("max", largest);
        benchmark::RegisterBenchmark(("analysis/opencv/" + scene).c_str(), runUpdate, s, &opencvUpdate);
        benchmark::RegisterBenchmark(("analysis/floor/" + scene).c_str(), runFloor, s);
        benchmark::RegisterBenchmark(("analysis/straightforward/" + scene).c_str(), runUpdate, s,
                                     &straightforwardUpdate);
        bench::addRatio({"1", "analysis vs OpenCV baseline (" + scene + ")", {"analysis/fast/" + scene, ""},
                         {"analysis/opencv/" + scene, ""}, 0.5});
        bench::addRatio({"1", "analysis vs memory floor (" + scene + ")", {"analysis/fast/" + scene, ""},
                         {"analysis/floor/" + scene, ""}, 2.0});
        bench::addAllocations({"4", "allocations per frame, analysis (" + scene + ")", "analysis/fast/" + scene, 0});
    }
    return true;
}();

}  // namespace
