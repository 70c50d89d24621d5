#include "kz_test_floatbits.h"
#include "zones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int W = zones::imageWidth;
constexpr int H = zones::imageHeight;
constexpr float kFar = 250.0f;
constexpr float kNear = 50.0f;

using kztest::floatFromBits;

struct Counts {
    int band[4];
};

Counts countAll(const std::vector<float>& d) {
    return {{zones::countBand(d.data(), 0), zones::countBand(d.data(), 160), zones::countBand(d.data(), 320),
             zones::countBand(d.data(), 480)}};
}

// The one-pass analysis that update runs, with its mask.
Counts analyse(const std::vector<float>& d, std::vector<unsigned char>& mask) {
    mask.assign(W * H, 7);
    const zones::BandCounts c = zones::analyseFrame(d.data(), mask.data());
    return {{c.left, c.down, c.up, c.right}};
}

// Independent reference: one pass over the pixels into a tally per block.
Counts referenceCounts(const std::vector<float>& d) {
    int tally[4][4][12] = {};
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float v = d[y * W + x];
            if (std::isless(v, 100.0f)) {
                ++tally[x / 160][(x % 160) / 40][y / 40];
            }
        }
    }
    Counts c{};
    for (int b = 0; b < 4; ++b) {
        for (int bx = 0; bx < 4; ++bx) {
            for (int by = 0; by < 12; ++by) {
                c.band[b] += tally[b][bx][by] > 800 ? 1 : 0;
            }
        }
    }
    return c;
}

// Fills `count` pixels of the block at (bx, by) (image block coordinates) with value, row by row.
void fillBlock(std::vector<float>& d, int bx, int by, int count, float value) {
    for (int i = 0; i < count; ++i) {
        const int x = bx * 40 + i % 40;
        const int y = by * 40 + i / 40;
        d[y * W + x] = value;
    }
}

struct NearCase {
    const char* name;
    float value;
    bool nearExpected;
};

class NearValue : public ::testing::TestWithParam<NearCase> {};

// A whole image of one value: every block votes or none does, and the mask is
// uniform; in the per-band count and mask pass, and in the one-pass analysis.
TEST_P(NearValue, DecidesBandsAndMask) {
    const NearCase& c = GetParam();
    std::vector<float> d(W * H, c.value);
    std::vector<unsigned char> mask(W * H, 7);
    zones::fillNearMask(d.data(), mask.data(), W * H);
    std::vector<unsigned char> fusedMask;
    const Counts both[2] = {countAll(d), analyse(d, fusedMask)};
    for (const Counts& counts : both) {
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(counts.band[b], c.nearExpected ? 48 : 0) << "band " << b << (&counts == both ? "" : ", one pass");
        }
    }
    for (int i = 0; i < W * H; ++i) {
        ASSERT_EQ(mask[i], c.nearExpected ? 255 : 0) << "index " << i;
        ASSERT_EQ(fusedMask[i], c.nearExpected ? 255 : 0) << "index " << i << ", one pass";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, NearValue,
    ::testing::Values(NearCase{"zero", 0.0f, true}, NearCase{"negative_zero", -0.0f, true},
                      NearCase{"largest_below_100", std::nextafter(100.0f, 0.0f), true},
                      NearCase{"exactly_100", 100.0f, false}, NearCase{"just_above_100", 100.0858f, false},
                      NearCase{"sensor_minimum", 26.84599495f, true}, NearCase{"negative", -507342.72f, true},
                      NearCase{"minus_infinity", -std::numeric_limits<float>::infinity(), true},
                      NearCase{"plus_infinity", std::numeric_limits<float>::infinity(), false},
                      NearCase{"quiet_nan", std::numeric_limits<float>::quiet_NaN(), false},
                      NearCase{"negative_nan", floatFromBits(0xffc00000u), false},
                      NearCase{"smallest_subnormal", std::numeric_limits<float>::denorm_min(), true}),
    [](const ::testing::TestParamInfo<NearCase>& p) { return std::string(p.param.name); });

TEST(NearValue, LargestBelowHundredIsTheDocumentedValue) {
    EXPECT_FLOAT_EQ(std::nextafter(100.0f, 0.0f), 99.99999237f);
    EXPECT_EQ(std::nextafter(100.0f, 0.0f), 99.99999237f);
}

struct VoteCase {
    const char* name;
    int nearInBlock;
    int expected;
};

class BlockVote : public ::testing::TestWithParam<VoteCase> {};

// One block in every band gets n near pixels; the rest of the image is far.
TEST_P(BlockVote, CountsOnlyStrictMajority) {
    const VoteCase& c = GetParam();
    for (int by : {0, 5, 11}) {
        for (int bxInBand : {0, 3}) {
            std::vector<float> d(W * H, kFar);
            for (int band = 0; band < 4; ++band) {
                fillBlock(d, band * 4 + bxInBand, by, c.nearInBlock, kNear);
            }
            std::vector<unsigned char> mask;
            const Counts counts = countAll(d);
            const Counts fused = analyse(d, mask);
            for (int band = 0; band < 4; ++band) {
                EXPECT_EQ(counts.band[band], c.expected) << "block row " << by << " column " << bxInBand;
                EXPECT_EQ(fused.band[band], c.expected) << "block row " << by << " column " << bxInBand << ", one pass";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Votes, BlockVote,
                         ::testing::Values(VoteCase{"none", 0, 0}, VoteCase{"exactly_800", 800, 0},
                                           VoteCase{"801", 801, 1}, VoteCase{"all_1600", 1600, 1}),
                         [](const ::testing::TestParamInfo<VoteCase>& p) { return std::string(p.param.name); });

TEST(BlockTiling, SplitPixelsAcrossNeighboursCountNothing) {
    // 800 near pixels in each of two neighbouring blocks: neither counts.
    std::vector<float> split(W * H, kFar);
    fillBlock(split, 1, 2, 800, kNear);
    fillBlock(split, 2, 2, 800, kNear);
    EXPECT_EQ(countAll(split).band[0], 0);

    // The same 1,600 pixels inside one block count once.
    std::vector<float> whole(W * H, kFar);
    fillBlock(whole, 1, 2, 1600, kNear);
    EXPECT_EQ(countAll(whole).band[0], 1);
}

TEST(BlockTiling, VerticalBlockEdgeAtRow40) {
    // Rows 20..59 of columns 0..39 are near: 800 in block row 0, 800 in block row 1.
    std::vector<float> d(W * H, kFar);
    for (int y = 20; y < 60; ++y) {
        for (int x = 0; x < 40; ++x) {
            d[y * W + x] = kNear;
        }
    }
    EXPECT_EQ(countAll(d).band[0], 0);
    d[10 * W + 0] = kNear;  // 801 in block row 0
    EXPECT_EQ(countAll(d).band[0], 1);
}

TEST(BandEdges, ObjectAcrossColumns159And160IsTalliedOnEachSide) {
    // Columns 130..189 near on rows 0..39: 30 x 40 = 1,200 in the last block of L,
    // 30 x 40 = 1,200 in the first block of D.
    std::vector<float> d(W * H, kFar);
    for (int y = 0; y < 40; ++y) {
        for (int x = 130; x < 190; ++x) {
            d[y * W + x] = kNear;
        }
    }
    Counts c = countAll(d);
    EXPECT_EQ(c.band[0], 1);
    EXPECT_EQ(c.band[1], 1);
    EXPECT_EQ(c.band[2], 0);
    EXPECT_EQ(c.band[3], 0);

    // Shifted so only 20 columns (800 pixels) fall into D: D no longer counts.
    for (int y = 0; y < 40; ++y) {
        for (int x = 130; x < 190; ++x) {
            d[y * W + x] = x < 180 ? kNear : kFar;
        }
    }
    c = countAll(d);
    EXPECT_EQ(c.band[0], 1);
    EXPECT_EQ(c.band[1], 0);
}

TEST(Bands, EachBandCountsOnlyItsOwnColumns) {
    // Only the right band is near.
    std::vector<float> d(W * H, kFar);
    for (int i = 0; i < W * H; ++i) {
        if (i % W >= 480) {
            d[i] = 0.0f;
        }
    }
    const Counts c = countAll(d);
    EXPECT_EQ(c.band[0], 0);
    EXPECT_EQ(c.band[1], 0);
    EXPECT_EQ(c.band[2], 0);
    EXPECT_EQ(c.band[3], 48);
}

TEST(Mask, FollowsTheDistanceImagePixelForPixel) {
    std::vector<float> d(W * H, kFar);
    d[200] = 99.0f;
    std::vector<unsigned char> mask(W * H, 9);
    zones::fillNearMask(d.data(), mask.data(), W * H);
    for (int i = 0; i < W * H; ++i) {
        ASSERT_EQ(mask[i], i == 200 ? 255 : 0) << "index " << i;
    }
}

TEST(Mask, WritesExactlyNBytes) {
    std::vector<float> d(16, 0.0f);
    std::vector<unsigned char> mask(16, 9);
    zones::fillNearMask(d.data(), mask.data(), 10);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(mask[i], i < 10 ? 255 : 9) << i;
    }
}

// Varied images with every kind of value, checked against the reference.
TEST(CrossCheck, RandomImagesMatchReference) {
    std::mt19937 rng(12345);
    const float specials[] = {0.0f,
                              -0.0f,
                              100.0f,
                              std::nextafter(100.0f, 0.0f),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              floatFromBits(0xffc00000u),
                              -507342.72f,
                              37745.49f};
    for (int image = 0; image < 12; ++image) {
        // Density of near pixels varies per image so blocks land near the 800 vote.
        const double pNear = 0.35 + 0.03 * image;
        std::bernoulli_distribution nearDraw(pNear);
        std::uniform_int_distribution<int> special(0, 9);
        std::uniform_int_distribution<int> pickSpecial(0, 20);
        std::vector<float> d(W * H);
        for (float& v : d) {
            if (pickSpecial(rng) == 0) {
                v = specials[special(rng)];
            } else {
                v = nearDraw(rng) ? 30.0f : 180.0f;
            }
        }
        const Counts got = countAll(d);
        const Counts want = referenceCounts(d);
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(got.band[b], want.band[b]) << "image " << image << " band " << b;
        }
        std::vector<unsigned char> mask(W * H);
        zones::fillNearMask(d.data(), mask.data(), W * H);
        for (int i = 0; i < W * H; ++i) {
            ASSERT_EQ(mask[i], std::isless(d[i], 100.0f) ? 255 : 0) << "image " << image << " index " << i;
        }
    }
}

}  // namespace
