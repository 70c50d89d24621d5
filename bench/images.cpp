/*
 * Makes one raw scene frame and converts it into newly allocated distance and depth images.
 */
#include "images.h"

#include "ofxKinect.h"
#include "scenes.h"

namespace bench {

Images convertedFrame(const std::string& scene, int index, int count) {
    const scenes::Frame raw = scenes::makeFrame(scene, index, count);
    Images im{std::vector<float>(raw.size()), std::vector<unsigned char>(raw.size())};
    // convertFrame receives no length, so a frame of another size stays zero-filled.
    if (raw.size() == static_cast<size_t>(pixels)) {
        ofxKinect::convertFrame(raw.data(), im.distance.data(), im.depth.data());
    }
    return im;
}

}  // namespace bench
