// Fuzz target: arbitrary bytes as a raw depth frame, through the Kinect
// handle's frame conversion (the one update runs), then the band counter and
// the near mask, both the fast pass and the straightforward one.
//
// The bytes are read as little-endian 16-bit words (an odd last byte is a word
// of its own). Fewer words than a frame repeat until the frame is full; more
// are cut off after one frame; no bytes give an all-zero frame.
#include "ofxKinect.h"
#include "zones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int N = zones::imageWidth * zones::imageHeight;

[[noreturn]] void fail(const char* what, int index, long value) {
    std::fprintf(stderr, "fuzz_depth: %s (index %d, value %ld)\n", what, index, value);
    std::abort();
}

void fillFrame(const uint8_t* data, size_t size, uint16_t* raw) {
    const size_t words = std::min(size / 2 + size % 2, static_cast<size_t>(N));
    if (words == 0) {
        std::memset(raw, 0, sizeof(uint16_t) * N);
        return;
    }
    for (size_t i = 0; i < words; ++i) {
        const uint8_t lo = data[2 * i];
        const uint8_t hi = 2 * i + 1 < size ? data[2 * i + 1] : 0;
        raw[i] = static_cast<uint16_t>(lo | hi << 8);
    }
    // Repeat the words: each copy starts at a multiple of their count.
    for (size_t filled = words; filled < static_cast<size_t>(N);) {
        const size_t n = std::min(filled, static_cast<size_t>(N) - filled);
        std::memcpy(raw + filled, raw, sizeof(uint16_t) * n);
        filled += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly a frame each, on the heap, so that any access past an end is caught.
    static std::vector<uint16_t> raw(N);
    static std::vector<float> distance(N);
    static std::vector<unsigned char> depth(N);
    static std::vector<unsigned char> fastMask(N);
    static std::vector<unsigned char> plainMask(N);
    static const float noReading = ofxKinect::rawToCentimeters(2047);

    fillFrame(data, size, raw.data());
    ofxKinect::convertFrame(raw.data(), distance.data(), depth.data());
    for (int i = 0; i < N; ++i) {
        // The frame conversion and the per-word one must agree bit for bit.
        const float word = ofxKinect::rawToCentimeters(raw[i]);
        if (std::memcmp(&word, &distance[i], sizeof word) != 0 || depth[i] != ofxKinect::rawToDepthByte(raw[i])) {
            fail("the frame conversion differs from the per-word one", i, raw[i]);
        }
        if (!std::isfinite(distance[i])) {
            fail("conversion gave a value that is not finite", i, raw[i]);
        }
        if (raw[i] > 2047 && (distance[i] != noReading || depth[i] != ofxKinect::rawToDepthByte(2047))) {
            fail("a word above 2047 did not convert as 2047", i, raw[i]);
        }
    }

    const zones::BandCounts fast = zones::analyseFrame(distance.data(), fastMask.data());
    const int fastCounts[4] = {fast.left, fast.down, fast.up, fast.right};
    for (int b = 0; b < 4; ++b) {
        const int plain = zones::countBand(distance.data(), b * zones::bandWidth);
        if (fastCounts[b] < 0 || fastCounts[b] > 48) {
            fail("band count out of 0..48", b, fastCounts[b]);
        }
        if (fastCounts[b] != plain) {
            fail("fast band count differs from the straightforward one", b, fastCounts[b]);
        }
    }
    zones::fillNearMask(distance.data(), plainMask.data(), N);
    for (int i = 0; i < N; ++i) {
        const unsigned char m = fastMask[i];
        if (m != 0 && m != 255) {
            fail("mask byte other than 0 and 255", i, m);
        }
        if (m != plainMask[i] || (m == 255) != (distance[i] < zones::nearThreshold)) {
            fail("mask byte differs from the near test", i, m);
        }
    }
    return 0;
}
