#pragma once

#include <string>
#include <vector>

// Frames of data/'s scenes as the Kinect handle converts them, for the
// benchmarks that start from the Distance and Depth images.
namespace bench {

constexpr int width = 640;
constexpr int height = 480;
constexpr int pixels = width * height;

struct Images {
    std::vector<float> distance;       // the Distance image, cm
    std::vector<unsigned char> depth;  // the Depth image
};

// Frame `index` of a recording of `count` frames of the scene, through
// ofxKinect::convertFrame.
Images convertedFrame(const std::string& scene, int index, int count);

}  // namespace bench
