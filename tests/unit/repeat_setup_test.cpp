// A second setup while the sensor streams: the handle is closed first, so the
// worker never writes into a freed buffer, and everything comes back fresh.
// Runs over the stand-in libfreenect in its streaming mode (see CMakeLists.txt);
// the sanitizer builds make any race or leak here fail the run.
#include "glcontext.h"
#include "kinect_test_util.h"
#include "kz_test_log.h"
#include "testApp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kinecttest::allZero;
using kinecttest::workerCount;

// Updates the app until a streamed frame has been converted.
bool updateUntilFrame(testApp& app) {
    return kinecttest::updateUntil(app.kinect, [&] {
        app.update();
        return !allZero(app.kinect.getDistancePixels());
    });
}

TEST(RepeatedSetup, WhileStreamingClosesFirstAndStartsAfresh) {
    hostgl::GlContext gl(64, 64);
    testApp* app = new testApp();
    app->setup();
    ASSERT_TRUE(app->kinect.isConnected());
    ASSERT_TRUE(updateUntilFrame(*app)) << "no frame from the stand-in";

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
    for (int* c : {&app->leftCount, &app->downCount, &app->upCount, &app->rightCount}) {
        EXPECT_GE(*c, 0);
        EXPECT_LE(*c, 48);
    }

    app->exit();
    EXPECT_EQ(workerCount(), 0);
    EXPECT_EQ(app->kinect.getDistancePixels(), nullptr);
    delete static_cast<ofBaseApp*>(app);
}

}  // namespace
