// ofxKinect over the real libfreenect with no Kinect attached. Which failure
// a machine gives depends on its USB access; this one has no usbfs and finds
// no device. Textures stay off: there is no GL context here.
#include "kz_test_kinect.h"
#include "kz_test_log.h"
#include "ofxKinect.h"

#include <gtest/gtest.h>

#include <string>

using namespace kinecttest;

namespace {

TEST(RealLibrary, NoKinectRunsOnWithoutSensor) {
    const std::string lib = libraryOf("freenect_init");
    ASSERT_EQ(lib.find("fakenect"), std::string::npos) << lib;
    ASSERT_FALSE(isStandIn()) << lib;
    const int baseline = baselineThreadCount();

    ofxKinect k;
    k.init(false, false, true);
    k.setUseRGBCamera(false);
    kztest::StderrCapture capture;
    capture.start();
    const bool opened = k.open();
    const std::string text = capture.stop();
    if (opened) {
        k.close();
        GTEST_SKIP() << "a Kinect is attached";
    }

    int failures = 0;
    for (const char* m : {"ofxKinect: freenet_init failed", "ofxKinect: Did not find a device",
                          "ofxKinect: Could not open device"}) {
        failures += kztest::countOfLines(text, 'E', m);
    }
    EXPECT_EQ(failures, 1) << text;
    EXPECT_FALSE(k.isConnected());
    EXPECT_EQ(workerCount(), 0);
    k.update();
    k.update();
    EXPECT_TRUE(allZero(k.getDistancePixels()));
    EXPECT_TRUE(allZero(k.getDepthPixels()));

    // clear shuts down the context the failed open left, and libusb's thread
    // with it.
    k.close();
    k.clear();
    EXPECT_EQ(threadCount(), baseline);
    EXPECT_EQ(k.getDistancePixels(), nullptr);
}

}  // namespace
