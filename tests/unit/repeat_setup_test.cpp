// A second setup while the sensor streams: the handle is closed first, so the
// worker never writes into a freed buffer, and everything comes back fresh.
// Runs over the stand-in libfreenect in its streaming mode (see CMakeLists.txt);
// the sanitizer builds make any race or leak here fail the run.
#include "glcontext.h"
#include "kz_test_kinect.h"
#include "kz_test_log.h"
#include "kz_test_scratch.h"
#include "kz_test_text.h"
#include "testApp.h"
#include "zones.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kinecttest::allZero;
using kinecttest::workerCount;

// The counters for the stand-in frame that the app's Distance image shows.
void expectCountsOfTheShownFrame(const testApp& app, const float* distance) {
    const int k = kinecttest::shownStandInFrame(distance);
    ASSERT_GE(k, 0);
    std::vector<float> d(kinecttest::pixelCount);
    for (int i = 0; i < kinecttest::pixelCount; ++i) {
        d[static_cast<size_t>(i)] = ofxKinect::rawToCentimeters(kinecttest::standInWord(k, i));
    }
    EXPECT_EQ(app.leftCount, zones::countBand(d.data(), 0)) << "frame " << k;
    EXPECT_EQ(app.downCount, zones::countBand(d.data(), 160)) << "frame " << k;
    EXPECT_EQ(app.upCount, zones::countBand(d.data(), 320)) << "frame " << k;
    EXPECT_EQ(app.rightCount, zones::countBand(d.data(), 480)) << "frame " << k;
}

// Updates the app until a streamed frame has been converted.
bool updateUntilFrame(testApp& app) {
    return kinecttest::updateUntil(app.kinect, [&] {
        app.update();
        return !allZero(app.kinect.getDistancePixels());
    });
}

TEST(RepeatedSetup, WhileStreamingClosesFirstAndStartsAfresh) {
    const kztest::ScratchDir scratch;
    const std::string calls = (scratch / "calls").string();
    setenv("KZ_FAKE_FREENECT_LOG", calls.c_str(), 1);
    kzhost::GlContext gl(64, 64);
    testApp* app = new testApp();
    app->setup();
    ASSERT_TRUE(app->kinect.isConnected());
    ASSERT_TRUE(updateUntilFrame(*app)) << "no frame from the stand-in";
    // Depth only: no video mode and no video stream, from the first setup on.
    const std::vector<std::string> sensorCalls = kztest::fileLines(calls);
    EXPECT_NE(std::find(sensorCalls.begin(), sensorCalls.end(), "freenect_start_depth"), sensorCalls.end());
    for (const std::string& line : sensorCalls) {
        EXPECT_EQ(line.find("video"), std::string::npos) << line;
    }
    unsetenv("KZ_FAKE_FREENECT_LOG");
    std::remove(calls.c_str());

    kztest::StderrCapture log;
    log.start();
    app->setup();
    const std::string text = log.stop();
    EXPECT_TRUE(kztest::hasOfLine(text, 'W', "in allocate, reallocating a ofxCvImage")) << text;
    EXPECT_TRUE(app->kinect.isConnected());
    EXPECT_EQ(workerCount(), 1) << "the first worker has ended, one runs";
    EXPECT_EQ(app->nearMask.getWidth(), 640.0f);
    EXPECT_EQ(app->nearMask.getHeight(), 480.0f);

    // Frames flow into the new buffers, and the counters follow them.
    ASSERT_TRUE(updateUntilFrame(*app)) << "no frame after the second setup";
    expectCountsOfTheShownFrame(*app, app->kinect.getDistancePixels());

    app->exit();
    EXPECT_EQ(workerCount(), 0);
    EXPECT_EQ(app->kinect.getDistancePixels(), nullptr);
    delete static_cast<ofBaseApp*>(app);
}

}  // namespace
