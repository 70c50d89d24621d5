#include "zones.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zones {

namespace {

constexpr int blocksAcross = imageWidth / blockSize;  // 16: four per band
constexpr int blocksPerBand = bandWidth / blockSize;  // 4
constexpr int blockRows = imageHeight / blockSize;    // 12

static_assert(imageWidth % blockSize == 0 && imageHeight % blockSize == 0 && bandWidth % blockSize == 0,
              "blocks tile the image");
static_assert(blockSize == 40, "the vector pass splits a block row into 16 + 16 + 8 pixels");

#ifdef __SSE2__

// 0xFF for each of the 16 pixels that is near, else 0x00. cmplt is an ordered
// compare, so NaN gives 0 exactly as the scalar test does.
inline __m128i nearBytes16(const float* d, __m128 limit) {
    const __m128i a = _mm_castps_si128(_mm_cmplt_ps(_mm_loadu_ps(d), limit));
    const __m128i b = _mm_castps_si128(_mm_cmplt_ps(_mm_loadu_ps(d + 4), limit));
    const __m128i c = _mm_castps_si128(_mm_cmplt_ps(_mm_loadu_ps(d + 8), limit));
    const __m128i e = _mm_castps_si128(_mm_cmplt_ps(_mm_loadu_ps(d + 12), limit));
    // -1/0 lanes narrow without loss through the saturating packs, in order.
    return _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, e));
}

// The same for 8 pixels, in the low half; the high half is 0.
inline __m128i nearBytes8(const float* d, __m128 limit) {
    const __m128i a = _mm_castps_si128(_mm_cmplt_ps(_mm_loadu_ps(d), limit));
    const __m128i b = _mm_castps_si128(_mm_cmplt_ps(_mm_loadu_ps(d + 4), limit));
    return _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128());
}

#endif

}  // namespace

// Row by row, so the image streams through once in memory order; each block
// keeps its tally while its 40 rows go by. Every pixel's test is branch-free.
BandCounts analyseFrame(const float* distance, unsigned char* mask) {
    int counts[4] = {0, 0, 0, 0};
#ifdef __SSE2__
    const __m128 limit = _mm_set1_ps(nearThreshold);
    const __m128i zero = _mm_setzero_si128();
    for (int r = 0; r < blockRows; ++r) {
        // Per block, 16 byte lanes of near pixels: lanes 0..7 take 3 per row,
        // lanes 8..15 take 2, so at most 120 after 40 rows: no overflow.
        __m128i tally[blocksAcross];
        for (__m128i& t : tally) {
            t = zero;
        }
        for (int y = r * blockSize; y < (r + 1) * blockSize; ++y) {
            const float* row = distance + y * imageWidth;
            unsigned char* out = mask + y * imageWidth;
            for (int b = 0; b < blocksAcross; ++b) {
                const float* d = row + b * blockSize;
                unsigned char* m = out + b * blockSize;
                const __m128i m0 = nearBytes16(d, limit);
                const __m128i m1 = nearBytes16(d + 16, limit);
                const __m128i m2 = nearBytes8(d + 32, limit);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(m), m0);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(m + 16), m1);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(m + 32), m2);
                // Each near byte is -1: subtracting the sum adds 1 per near pixel.
                tally[b] = _mm_sub_epi8(tally[b], _mm_add_epi8(_mm_add_epi8(m0, m1), m2));
            }
        }
        for (int b = 0; b < blocksAcross; ++b) {
            const __m128i sums = _mm_sad_epu8(tally[b], zero);
            const int near = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
            counts[b / blocksPerBand] += near > blockVotes ? 1 : 0;
        }
    }
#else
    for (int r = 0; r < blockRows; ++r) {
        int tally[blocksAcross] = {};
        for (int y = r * blockSize; y < (r + 1) * blockSize; ++y) {
            const float* row = distance + y * imageWidth;
            unsigned char* out = mask + y * imageWidth;
            for (int b = 0; b < blocksAcross; ++b) {
                int near = 0;
                for (int x = b * blockSize; x < (b + 1) * blockSize; ++x) {
                    const int isN = isNear(row[x]) ? 1 : 0;
                    out[x] = static_cast<unsigned char>(-isN);
                    near += isN;
                }
                tally[b] += near;
            }
        }
        for (int b = 0; b < blocksAcross; ++b) {
            counts[b / blocksPerBand] += tally[b] > blockVotes ? 1 : 0;
        }
    }
#endif
    return {counts[0], counts[1], counts[2], counts[3]};
}

int countBand(const float* distance, int firstColumn) {
    int count = 0;
    for (int c = 0; c < blocksPerBand; ++c) {
        const int x0 = firstColumn + c * blockSize;
        for (int r = 0; r < blockRows; ++r) {
            const int y0 = r * blockSize;
            int tally = 0;
            for (int y = y0; y < y0 + blockSize; ++y) {
                const float* row = distance + y * imageWidth + x0;
                for (int x = 0; x < blockSize; ++x) {
                    tally += isNear(row[x]) ? 1 : 0;
                }
            }
            if (tally > blockVotes) {
                ++count;
            }
        }
    }
    return count;
}

void fillNearMask(const float* distance, unsigned char* mask, int n) {
    for (int i = 0; i < n; ++i) {
        mask[i] = isNear(distance[i]) ? 255 : 0;
    }
}

}  // namespace zones
