#pragma once

#include <functional>

// Near shapes: whether pixel (x, y) of the 640 x 480 image is near (mask 255),
// as the display tests fill Distance images and masks with them.
namespace kztest {

using NearFn = std::function<bool(int x, int y)>;

extern const NearFn everything;   // every pixel
extern const NearFn topLeft;      // x < 320, y < 360
extern const NearFn bottomRight;  // x >= 320, y >= 120
extern const NearFn blocks;       // a checkerboard of 40 x 40 blocks, the top-left one near

}  // namespace kztest
