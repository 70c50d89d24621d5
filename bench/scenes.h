#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Depth frames that look like what the sensor sends, for the benchmarks.
namespace bench {

constexpr int width = 640;
constexpr int height = 480;
constexpr int pixels = width * height;

enum class Scene {
    mixed,     // a person close up in front of a room: some bands count, edges near the vote
    allNear,   // everything within a metre, with dropouts: every block counts
    noneNear,  // a room with nothing within a metre and no dropouts
};

const char* sceneName(Scene s);

// Raw 11-bit readings (2047 = no reading). `variant` changes the sensor noise,
// so that frames of one scene differ the way consecutive frames do.
std::vector<uint16_t> rawFrame(Scene s, unsigned variant);

// A frame as the Kinect handle converts it: Distance and Depth images.
struct Images {
    std::vector<float> distance;
    std::vector<unsigned char> depth;
};
Images convert(const std::vector<uint16_t>& raw);

}  // namespace bench
