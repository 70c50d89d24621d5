// The one-pass analysis against the straightforward per-band count and mask
// pass, on frames built to hit every corner of the near test and the vote.
#include "kz_test_floatbits.h"
#include "zones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <iterator>
#include <vector>

namespace {

constexpr int W = zones::imageWidth;
constexpr int H = zones::imageHeight;
constexpr int N = W * H;

using kztest::floatFromBits;

const float kInf = std::numeric_limits<float>::infinity();
const float kBelow100 = std::nextafter(100.0f, 0.0f);  // 99.99999237

// Values the near test must call near, and values it must not.
const float kNearValues[] = {0.0f, -0.0f, kBelow100, -kInf, -1.0f, -507342.72f, 26.84599495f, 99.9f,
                             std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min()};
const float kFarValues[] = {100.0f,
                            kInf,
                            std::numeric_limits<float>::quiet_NaN(),
                            floatFromBits(0xffc00000u),  // negative quiet NaN
                            floatFromBits(0x7f800001u),  // signalling NaN
                            floatFromBits(0xff800001u),  // negative signalling NaN
                            floatFromBits(0xffffffffu),  // negative NaN, full payload
                            std::nextafter(100.0f, 200.0f),
                            250.0f,
                            37745.49f};

struct Result {
    int counts[4];
    std::vector<unsigned char> mask;
};

Result straightforward(const std::vector<float>& d) {
    Result r{{zones::countBand(d.data(), 0), zones::countBand(d.data(), 160), zones::countBand(d.data(), 320),
              zones::countBand(d.data(), 480)},
             std::vector<unsigned char>(N, 0x5a)};
    zones::fillNearMask(d.data(), r.mask.data(), N);
    return r;
}

Result fast(const std::vector<float>& d) {
    Result r{{}, std::vector<unsigned char>(N, 0xa5)};
    const zones::BandCounts c = zones::analyseFrame(d.data(), r.mask.data());
    r.counts[0] = c.left;
    r.counts[1] = c.down;
    r.counts[2] = c.up;
    r.counts[3] = c.right;
    return r;
}

// Compares both paths; returns false (after reporting) on the first difference.
bool sameResult(const std::vector<float>& d, const char* what, int frame) {
    const Result want = straightforward(d);
    const Result got = fast(d);
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(got.counts[b], want.counts[b]) << what << " frame " << frame << " band " << b;
        if (got.counts[b] != want.counts[b]) {
            return false;
        }
    }
    for (int i = 0; i < N; ++i) {
        if (got.mask[i] != want.mask[i]) {
            const uint32_t bits = kztest::floatBits(d[i]);
            ADD_FAILURE() << what << " frame " << frame << " mask index " << i << ": got " << int(got.mask[i])
                          << ", want " << int(want.mask[i]) << " for distance bits 0x" << std::hex << bits;
            return false;
        }
    }
    return true;
}

// Every block gets a near tally drawn around the 800 vote, placed at random
// pixels, with near and far values drawn from the lists above or at random.
std::vector<float> frameAroundTheVote(std::mt19937& rng) {
    std::vector<float> d(N);
    std::uniform_int_distribution<int> tallyDraw(0, 40);
    std::uniform_int_distribution<int> nearPick(0, static_cast<int>(std::size(kNearValues)) - 1);
    std::uniform_int_distribution<int> farPick(0, static_cast<int>(std::size(kFarValues)) - 1);
    std::uniform_real_distribution<float> nearRange(-1000.0f, 100.0f);
    std::uniform_real_distribution<float> farRange(100.0f, 10000.0f);
    std::bernoulli_distribution special(0.5);
    std::vector<int> order(1600);
    for (int by = 0; by < H / 40; ++by) {
        for (int bx = 0; bx < W / 40; ++bx) {
            // 780..820 mostly, sometimes an empty or a full block.
            int tally = 780 + tallyDraw(rng);
            const int t = tallyDraw(rng);
            if (t == 0) {
                tally = 0;
            } else if (t == 1) {
                tally = 1600;
            }
            for (int i = 0; i < 1600; ++i) {
                order[i] = i;
            }
            std::shuffle(order.begin(), order.end(), rng);
            for (int i = 0; i < 1600; ++i) {
                const int x = bx * 40 + order[i] % 40;
                const int y = by * 40 + order[i] / 40;
                float v;
                if (i < tally) {
                    v = special(rng) ? kNearValues[nearPick(rng)] : std::fmin(nearRange(rng), kBelow100);
                } else {
                    v = special(rng) ? kFarValues[farPick(rng)] : farRange(rng);
                }
                d[y * W + x] = v;
            }
        }
    }
    return d;
}

// Any 32-bit pattern: every NaN payload, subnormals, both zeros and infinities.
std::vector<float> frameOfRandomBits(std::mt19937& rng) {
    std::vector<float> d(N);
    for (float& v : d) {
        v = floatFromBits(static_cast<uint32_t>(rng()));
    }
    return d;
}

TEST(FastPath, MatchesStraightforwardAroundTheVote) {
    std::mt19937 rng(20240611);
    for (int frame = 0; frame < 40; ++frame) {
        ASSERT_TRUE(sameResult(frameAroundTheVote(rng), "vote", frame));
    }
}

TEST(FastPath, MatchesStraightforwardOnRandomBits) {
    std::mt19937 rng(7);
    for (int frame = 0; frame < 20; ++frame) {
        ASSERT_TRUE(sameResult(frameOfRandomBits(rng), "bits", frame));
    }
}

// Each special value as a whole frame, and exactly 800 or 801 near pixels in
// every block with one special value: the boundaries the packed tallies meet.
TEST(FastPath, MatchesStraightforwardOnUniformAndBoundaryFrames) {
    int frame = 0;
    for (const float* list : {kNearValues, kFarValues}) {
        for (int k = 0; k < 10; ++k) {
            const float v = list[k];
            ASSERT_TRUE(sameResult(std::vector<float>(N, v), "uniform", frame++));
            for (int nearCount : {800, 801}) {
                std::vector<float> d(N, 250.0f);
                for (int i = 0; i < N; ++i) {
                    const int inBlock = (i / W % 40) * 40 + i % W % 40;
                    if (inBlock < nearCount) {
                        d[i] = list == kNearValues ? v : 50.0f;
                    } else if (list == kFarValues) {
                        d[i] = v;
                    }
                }
                ASSERT_TRUE(sameResult(d, "boundary", frame++));
            }
        }
    }
}

}  // namespace
