#pragma once

// The presence-zone analysis on a 640 x 480 Distance image (row-major floats,
// centimetres). A pixel is near when d < 100.0f: an ordered single-precision
// test, so NaN, 100 and +inf are not near; 0, negatives and -inf are.
namespace zones {

constexpr int imageWidth = 640;
constexpr int imageHeight = 480;
constexpr int bandWidth = 160;
constexpr int blockSize = 40;
constexpr float nearThreshold = 100.0f;  // cm, near when strictly less
constexpr int blockVotes = 800;          // a block counts with strictly more

inline bool isNear(float d) { return d < nearThreshold; }

// Near blocks per band, 0..48 each, bands from the left.
struct BandCounts {
    int left;   // columns 0..159
    int down;   // columns 160..319
    int up;     // columns 320..479
    int right;  // columns 480..639
};

// The per-frame analysis in one pass over a whole 640 x 480 Distance image:
// writes all 307,200 mask bytes (255 near, 0 otherwise) and returns the four
// band counts. Bit for bit what countBand for each band and fillNearMask over
// the whole image give, reading each distance once instead of twice.
BandCounts analyseFrame(const float* distance, unsigned char* mask);

// Number of 40 x 40 blocks (0..48) in the band of 160 columns starting at
// firstColumn that hold more than 800 near pixels.
int countBand(const float* distance, int firstColumn);

// mask[i] = 255 where distance[i] is near, else 0, for i in 0..n-1.
void fillNearMask(const float* distance, unsigned char* mask, int n);

}  // namespace zones
