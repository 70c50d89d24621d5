// The generated scenes give the band counts they are made for.
#include "ofxKinect.h"
#include "scenes.h"
#include "zones.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

std::array<int, 4> bandCounts(const scenes::Frame& raw) {
    std::vector<float> d(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        d[i] = ofxKinect::rawToCentimeters(raw[i]);
    }
    return {zones::countBand(d.data(), 0), zones::countBand(d.data(), 160), zones::countBand(d.data(), 320),
            zones::countBand(d.data(), 480)};
}

TEST(Scenes, FixedScenesGiveTheirCounts) {
    const struct {
        const char* scene;
        std::array<int, 4> counts;
    } cases[] = {{"far", {0, 0, 0, 0}}, {"none", {48, 48, 48, 48}}, {"bands", {48, 7, 20, 2}}};
    for (const auto& c : cases) {
        for (int i : {0, 4}) {
            const scenes::Frame f = scenes::makeFrame(c.scene, i, 5);
            ASSERT_EQ(f.size(), 640u * 480u) << c.scene;
            EXPECT_EQ(bandCounts(f), c.counts) << c.scene << " frame " << i;
            EXPECT_EQ(f[200], 800 + i) << c.scene;  // a far reading that tells frames apart
        }
    }
}

TEST(Scenes, DemoCrossesFromLeftToRight) {
    const int n = 30;
    const std::array<int, 4> first = bandCounts(scenes::makeFrame("demo", 0, n));
    const std::array<int, 4> last = bandCounts(scenes::makeFrame("demo", n - 1, n));
    EXPECT_GT(first[0], 0);
    EXPECT_EQ(first[3], 0);
    EXPECT_EQ(last[0], 0);
    EXPECT_GT(last[3], 0);
    // Every band sees the object at some point.
    std::array<int, 4> seen{};
    for (int i = 0; i < n; ++i) {
        const std::array<int, 4> c = bandCounts(scenes::makeFrame("demo", i, n));
        for (int b = 0; b < 4; ++b) {
            seen[b] += c[b];
        }
    }
    for (int b = 0; b < 4; ++b) {
        EXPECT_GT(seen[b], 0) << "band " << b;
    }

    // All four kinds of reading: near object, far background, shadow.
    const scenes::Frame f = scenes::makeFrame("demo", n / 2, n);
    int nearCount = 0, farCount = 0, none = 0;
    for (uint16_t raw : f) {
        const float cm = ofxKinect::rawToCentimeters(raw);
        none += raw == scenes::noReading ? 1 : 0;
        nearCount += raw != scenes::noReading && cm < 100.0f ? 1 : 0;
        farCount += cm >= 190.0f && cm <= 310.0f ? 1 : 0;
    }
    EXPECT_GT(nearCount, 20000);
    EXPECT_GT(farCount, 200000);
    EXPECT_GT(none, 3000);
    EXPECT_EQ(nearCount + farCount + none, 640 * 480);
}

}  // namespace
