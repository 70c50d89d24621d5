/*
 * Stateless pixel predicates; in the checkerboard, x / 40 + y / 40 is odd at (40, 0), so that
 * pixel is far.
 */
#include "kz_test_shapes.h"

namespace kztest {

const NearFn everything = [](int, int) { return true; };
const NearFn topLeft = [](int x, int y) { return x < 320 && y < 360; };
const NearFn bottomRight = [](int x, int y) { return x >= 320 && y >= 120; };
const NearFn blocks = [](int x, int y) { return (x / 40 + y / 40) % 2 == 0; };

}  // namespace kztest
