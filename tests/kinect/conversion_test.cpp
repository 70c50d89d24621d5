// The raw-to-distance and raw-to-byte tables, without a sensor.
#include "kz_test_floatbits.h"
#include "ofxKinect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// An entry is checked twice: the bits catch a change in the last place, and the decimal figure
// catches a bit pattern that was itself recorded wrongly.
struct Pinned {
    uint16_t raw;
    uint32_t bits;  // exact single-precision result
    double figure;  // the same value as the sensor's fit is usually quoted
};

// Bit patterns taken once from the table and checked against the figures.
const Pinned pinned[] = {
    {0, 0x41d6c499u, 26.84599495},      {1, 0x41d703f0u, 26.8769226},
    {755, 0x42c78d2fu, 99.7757},        {756, 0x42c82be9u, 100.0858},
    {1000, 0x43bb1cd7u, 374.225311},    {1092, 0x4713717eu, 37745.49},
    {1093, 0xc8f7b9d7u, -507342.72},    {2046, 0xc21caf91u, -39.1714516},
    {2047, 0x00000000u, 0.0},           {2048, 0x00000000u, 0.0},
    {4095, 0x00000000u, 0.0},           {65535, 0x00000000u, 0.0},
};

TEST(DistanceTable, PinnedEntriesBitForBit) {
    for (const Pinned& p : pinned) {
        const float cm = ofxKinect::rawToCentimeters(p.raw);
        EXPECT_EQ(kztest::floatBits(cm), p.bits) << "raw " << p.raw << " gives " << cm;
        // The tolerance is relative: about 0.038 cm for raw 1092, and zero where the figure is
        // 0.0, so those entries must match exactly.
        EXPECT_NEAR(cm, p.figure, std::fabs(p.figure) * 1e-6) << "raw " << p.raw;
    }
}

TEST(DistanceTable, NearReadingsAndRange) {
    int near = 0;
    for (int r = 0; r < 2047; ++r) {
        const float cm = ofxKinect::rawToCentimeters(static_cast<uint16_t>(r));
        ASSERT_TRUE(std::isfinite(cm)) << "raw " << r;
        near += cm < 100.0f ? 1 : 0;
        // 0..755 near, 756..1092 far and rising, 1093..2046 negative.
        if (r <= 755) {
            EXPECT_LT(cm, 100.0f) << "raw " << r;
        } else if (r <= 1092) {
            EXPECT_GE(cm, 100.0f) << "raw " << r;
            EXPECT_GT(cm, ofxKinect::rawToCentimeters(static_cast<uint16_t>(r - 1))) << "raw " << r;
        } else {
            EXPECT_LT(cm, 0.0f) << "raw " << r;
        }
    }
    // The 756 readings from 0 to 755 plus the 954 from 1093 to 2046, whose negative distances are
    // below 100 too. Raw 2047 converts to 0 and would add one more, so the loop stops before it.
    EXPECT_EQ(near, 1710);
}

TEST(DepthTable, NearerIsBrighterAndNoReadingIsBlack) {
    // 255 - raw / 8 for a reading; 0 for none.
    const struct {
        uint16_t raw;
        int byte;
    } cases[] = {{0, 255}, {7, 255}, {8, 254}, {755, 161}, {1092, 119}, {2039, 1},
                 {2040, 0}, {2046, 0},  {2047, 0},  {2048, 0},  {65535, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ofxKinect::rawToDepthByte(c.raw), c.byte) << "raw " << c.raw;
    }
    // Eight neighbouring raw values share a byte, so the step down can be checked only as "not
    // brighter".
    for (int r = 1; r < 2047; ++r) {
        EXPECT_LE(ofxKinect::rawToDepthByte(static_cast<uint16_t>(r)),
                  ofxKinect::rawToDepthByte(static_cast<uint16_t>(r - 1)))
            << "raw " << r;
    }
}

}  // namespace
