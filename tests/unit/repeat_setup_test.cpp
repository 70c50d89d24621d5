// A second setup while the sensor streams: the handle is closed first, so the
// worker never writes into a freed buffer, and everything comes back fresh.
// Runs over the stand-in libfreenect in its streaming mode (see CMakeLists.txt);
// the sanitizer builds make any race or leak here fail the run.
#include "glcontext.h"
#include "kz_test_log.h"
#include "testApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>

namespace {

int workerCount() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            n += name == "ofxKinect" ? 1 : 0;
        }
        closedir(dir);
    }
    return n;
}

bool anyNonZero(const float* d) {
    for (int i = 0; i < 640 * 480; ++i) {
        if (d[i] != 0.0f) {
            return true;
        }
    }
    return false;
}

// Updates until a streamed frame has been converted, for at most five seconds.
bool updateUntilFrame(testApp& app) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        app.update();
        if (anyNonZero(app.kinect.getDistancePixels())) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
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
