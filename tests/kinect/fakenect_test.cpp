// ofxKinect replaying a generated recording through Debian's fakenect, which
// stands in for libfreenect at load time. The ctest entry sets
// LD_LIBRARY_PATH to fakenect's folder, FAKENECT_PATH to the recording, and
// KZ_RECORDING_FRAMES to its frame count; the recording is the "bands" scene.
// Textures stay off: there is no GL context here (textures_test.cpp has one).
#include "kz_test_kinect.h"
#include "kz_test_log.h"
#include "ofxKinect.h"
#include "scenes.h"
#include "zones.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace kinecttest;

namespace {

// Pixel 200 of the "bands" scene tells its frames apart: raw 800 + index.
int shownFrame(ofxKinect& k) {
    const float d = k.getDistancePixels()[200];
    for (int i = 0; i < 200; ++i) {
        if (d == ofxKinect::rawToCentimeters(static_cast<uint16_t>(800 + i))) {
            return i;
        }
    }
    return -1;
}

TEST(Fakenect, ReplayReachesTheImagesAndItsEndNeitherHangsNorSpins) {
    const std::string lib = libraryOf("freenect_init");
    ASSERT_NE(lib.find("fakenect"), std::string::npos) << "libfreenect here is " << lib;
    const char* framesText = std::getenv("KZ_RECORDING_FRAMES");
    ASSERT_NE(framesText, nullptr);
    const int frames = std::atoi(framesText);
    ASSERT_GT(frames, 1);
    const int baseline = baselineThreadCount();

    ofxKinect k;
    k.init(false, false, true);
    k.setUseRGBCamera(false);
    ASSERT_TRUE(k.open());
    EXPECT_EQ(workerCount(), 1);

    // Frames arrive in order; the last one stays once the replay has ended.
    int seen = -1;
    bool inOrder = true;
    ASSERT_TRUE(updateUntil(k, [&] {
        const int f = shownFrame(k);
        inOrder = inOrder && f >= seen;
        seen = f > seen ? f : seen;
        return f == frames - 1;
    })) << "last frame shown: " << seen;
    EXPECT_TRUE(inOrder);

    // Every pixel as recorded, through both tables.
    const scenes::Frame raw = scenes::makeFrame("bands", frames - 1, frames);
    const float* d = k.getDistancePixels();
    const unsigned char* b = k.getDepthPixels();
    int wrong = 0;
    for (int i = 0; i < pixelCount; ++i) {
        wrong += d[i] != ofxKinect::rawToCentimeters(raw[i]) || b[i] != ofxKinect::rawToDepthByte(raw[i]) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(zones::countBand(d, 0), 48);
    EXPECT_EQ(zones::countBand(d, 160), 7);
    EXPECT_EQ(zones::countBand(d, 320), 20);
    EXPECT_EQ(zones::countBand(d, 480), 2);

    // After the end every event call fails at once, and fakenect prints a
    // warning to standard output for each: the worker must back off, not spin.
    // Its output goes to a file meanwhile, so that a reader on a pipe cannot
    // slow a spinning worker down.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kztest::StdoutCapture out;
    out.start();
    const double cpu0 = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpu = processCpuSeconds() - cpu0;
    const std::string printed = out.stop();
    EXPECT_LT(cpu, 0.2) << "the worker spins after the replay ended";
    size_t failedCalls = 0;
    for (size_t at = printed.find("No more lines"); at != std::string::npos; at = printed.find("No more lines", at + 1)) {
        ++failedCalls;
    }
    EXPECT_GT(failedCalls, 0u) << "the worker stopped polling";
    EXPECT_LT(failedCalls, 50u) << "failed event calls in half a second";
    k.update();
    EXPECT_EQ(shownFrame(k), frames - 1);
    EXPECT_TRUE(k.isConnected());

    EXPECT_LT(secondsFor([&] { k.close(); }), 1.0);
    EXPECT_FALSE(k.isConnected());
    EXPECT_EQ(workerCount(), 0);
    EXPECT_EQ(threadCount(), baseline);
    k.clear();
    EXPECT_EQ(k.getDistancePixels(), nullptr);
}

}  // namespace
