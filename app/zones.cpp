#include "zones.h"

namespace zones {

int countBand(const float* distance, int firstColumn) {
    int count = 0;
    for (int c = 0; c < bandWidth / blockSize; ++c) {
        const int x0 = firstColumn + c * blockSize;
        for (int r = 0; r < imageHeight / blockSize; ++r) {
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
