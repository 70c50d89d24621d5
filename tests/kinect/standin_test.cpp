// ofxKinect over the stand-in libfreenect (tests/fakes/freenect), selected at
// load time: the open failures, the worker's calls into the library and the
// frames it delivers (the fault modes are the fault test's, as a table). Run
// with LD_LIBRARY_PATH at the stand-in's folder. Textures stay off: there is
// no GL context here (textures_test.cpp has one).
#include "kz_test_kinect.h"
#include "kz_test_log.h"
#include "kz_test_scratch.h"
#include "kz_test_text.h"
#include "ofLog.h"
#include "ofxKinect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kinecttest;

namespace {

// What the worker may call between its start and end sequences;
// StreamingDeliversFramesAndEndsInOrder fails on any other call there.
const std::set<std::string> pollingCalls = {
    "freenect_update_tilt_state", "freenect_get_tilt_state", "freenect_get_tilt_degs", "freenect_get_mks_accel",
    "freenect_process_events_timeout"};

class StandIn : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so these tests do not run against another
        // libfreenect.
        ASSERT_TRUE(isStandIn()) << "libfreenect here is " << libraryOf("freenect_init")
                                 << "; run with LD_LIBRARY_PATH at the stand-in";
        logPath = (scratch / "calls").string();
        setenv("KZ_FAKE_FREENECT_LOG", logPath.c_str(), 1);
        unsetenv("KZ_FAKE_FREENECT_FRAMES");
        // Taken before the test makes a handle, so that later counts can show whether a worker or
        // a library thread was left behind.
        baselineThreads = baselineThreadCount();
        ofSetLogLevel(OF_LOG_WARNING);
    }
    // The environment and the log level belong to the process, so what one test sets would
    // otherwise carry over into the next.
    void TearDown() override {
        ofSetLogLevel(OF_LOG_WARNING);
        unsetenv("KZ_FAKE_FREENECT");
        unsetenv("KZ_FAKE_FREENECT_LOG");
        unsetenv("KZ_FAKE_FREENECT_FRAMES");
    }

    static void mode(const char* m) { setenv("KZ_FAKE_FREENECT", m, 1); }

    // Reads the whole log again each time, so the counts add up over a test until forgetCalls
    // removes the file.
    std::vector<std::string> calls() const { return kztest::fileLines(logPath); }
    // Compares whole lines, arguments included: "freenect_set_led" alone does not count
    // "freenect_set_led 1".
    int callCount(const std::string& call) const {
        const std::vector<std::string> c = calls();
        return static_cast<int>(std::count(c.begin(), c.end(), call));
    }
    // The result is ignored, since there may be no file yet.
    void forgetCalls() const { std::remove(logPath.c_str()); }

    kztest::ScratchDir scratch;
    std::string logPath;
    int baselineThreads = 0;
};

// The index is modulo 4096. Zeroed images give -1, because raw 0 converts to about 26.85 cm and
// not to 0; frame 1 is recognised by raw 0 at pixel 4095.
int shownFrame(ofxKinect& k) { return shownStandInFrame(k.getDistancePixels()); }

// Every pixel of both images is frame f, converted through the tables.
::testing::AssertionResult showsFrame(ofxKinect& k, int f) {
    const float* d = k.getDistancePixels();
    const unsigned char* b = k.getDepthPixels();
    for (int i = 0; i < pixelCount; ++i) {
        // Some words lie beyond the sensor's 11 bits: pixel 10240 of frame 0 starts as 2048 and
        // becomes 4096. The comparison therefore covers the conversion of such words too. Exact
        // equality holds for the floats because both sides come from the same table.
        const uint16_t w = standInWord(f, i);
        if (d[i] != ofxKinect::rawToCentimeters(w) || b[i] != ofxKinect::rawToDepthByte(w)) {
            return ::testing::AssertionFailure() << "pixel " << i << " of frame " << f << " (raw " << w << "): got "
                                                 << d[i] << " cm, byte " << int(b[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(StandIn, ConstructionAcquiresNothing) {
    // A mode in which opening would work, so a handle that reached for the sensor too early would
    // leave calls in the log.
    mode("stream");
    {
        ofxKinect k;
        EXPECT_EQ(threadCount(), baselineThreads);
        EXPECT_EQ(k.getDistancePixels(), nullptr);
        EXPECT_EQ(k.getDepthPixels(), nullptr);
        EXPECT_FALSE(k.getDepthTextureReference().bAllocated());
        EXPECT_FALSE(k.isConnected());
        k.update();
        EXPECT_EQ(k.getDistancePixels(), nullptr);
        // exit's close and clear on a handle that was never set up
        k.close();
        k.clear();
        EXPECT_EQ(k.getDistancePixels(), nullptr);
        EXPECT_EQ(threadCount(), baselineThreads);
    }
    // Checked after the scope has ended, so that calls made by the destructor would show as well.
    EXPECT_TRUE(calls().empty());
}

TEST_F(StandIn, OpenWithoutInitIsRefused) {
    mode("stream");
    ofxKinect k;
    kztest::StderrCapture capture;
    capture.start();
    EXPECT_FALSE(k.open());
    const std::string text = capture.stop();
    // The refusal is a single warning and comes before the library is touched: the call log stays
    // empty and no thread is added.
    EXPECT_EQ(kztest::countOfLines(text, 'W', "ofxKinect: Cannot open, init not called"), 1) << text;
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(threadCount(), baselineThreads);
}

TEST_F(StandIn, EveryFailedOpenRunsOnWithoutSensor) {
    // The rows follow the order in which open can fail. A null countLine means that open gave up
    // before it had a device count to report, and contextMade says whether there is a context for
    // clear to shut down.
    const struct {
        const char* mode;
        const char* message;
        const char* countLine;  // verbose device count, when the count is reached
        bool contextMade;
    } cases[] = {
        {"init-fail", "ofxKinect: freenet_init failed", nullptr, false},
        {"no-device", "ofxKinect: Did not find a device", "ofxKinect: Number of Devices found: 0", true},
        {"open-fail", "ofxKinect: Could not open device", "ofxKinect: Number of Devices found: 1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The log adds up over the rows, and the shutdown counts below are meant for one row
        // alone.
        forgetCalls();
        mode(c.mode);
        // The "Inited" and device count lines are verbose messages and would not appear at the
        // warning level.
        ofSetLogLevel(OF_LOG_VERBOSE);
        ofxKinect k;
        kztest::StderrCapture capture;
        capture.start();
        k.init(false, false, true);
        k.setUseRGBCamera(false);
        k.setVerbose(false);
        const bool opened = k.open();
        const std::string text = capture.stop();
        ofSetLogLevel(OF_LOG_WARNING);

        EXPECT_FALSE(opened);
        // The full list in order, so a surplus message fails as well. For "no-device" it is
        // "Inited", "Number of Devices found: 0" and then the error.
        std::vector<std::string> expected = {"V ofxKinect: Inited"};
        if (c.countLine != nullptr) {
            expected.push_back(std::string("V ") + c.countLine);
        }
        expected.push_back(std::string("E ") + c.message);
        std::vector<std::string> got;
        for (const kztest::LogLine& l : kztest::logLines(text)) {
            got.push_back(std::string(1, l.priority) + " " + l.message);
        }
        EXPECT_EQ(got, expected) << text;

        EXPECT_FALSE(k.isConnected());
        EXPECT_EQ(threadCount(), baselineThreads);
        // update must be harmless without a worker: the images exist since init and stay zero.
        k.update();
        k.update();
        ASSERT_NE(k.getDistancePixels(), nullptr);
        EXPECT_TRUE(allZero(k.getDistancePixels()));
        EXPECT_TRUE(allZero(k.getDepthPixels()));

        // The LED is never touched; the context waits for clear.
        for (const std::string& call : calls()) {
            EXPECT_EQ(call.find("freenect_set_led"), std::string::npos);
        }
        // A failed open keeps its context; it is clear, below, that shuts it down.
        EXPECT_EQ(callCount("freenect_shutdown"), 0);
        k.clear();
        EXPECT_EQ(callCount("freenect_shutdown"), c.contextMade ? 1 : 0);
        EXPECT_EQ(k.getDistancePixels(), nullptr);
        EXPECT_EQ(k.getDepthPixels(), nullptr);
        // Closing and clearing once more must change nothing. A second shutdown of the same
        // context would raise the count.
        k.close();
        k.clear();
        EXPECT_EQ(callCount("freenect_shutdown"), c.contextMade ? 1 : 0);
    }
}

TEST_F(StandIn, SecondOpenShutsDownTheFailedFirstContext) {
    mode("open-fail");
    ofxKinect k;
    k.init(false, false, false);
    EXPECT_FALSE(k.open());
    EXPECT_FALSE(k.open());
    // The second open makes a context of its own and first gets rid of the one left over, hence
    // two inits and one shutdown. clear then accounts for the second context.
    EXPECT_EQ(callCount("freenect_init"), 2);
    EXPECT_EQ(callCount("freenect_shutdown"), 1);
    k.clear();
    EXPECT_EQ(callCount("freenect_shutdown"), 2);
}

TEST_F(StandIn, StreamingDeliversFramesAndEndsInOrder) {
    mode("stream");
    ofSetLogLevel(OF_LOG_VERBOSE);
    ofxKinect k;
    k.init(false, false, true);
    k.setUseRGBCamera(false);
    // The calls go to standard error too, in order with the handle's messages.
    setenv("KZ_FAKE_FREENECT_LOG", "-", 1);
    kztest::StderrCapture capture;
    capture.start();
    ASSERT_TRUE(k.open());
    EXPECT_TRUE(k.isConnected());
    EXPECT_EQ(workerCount(), 1);

    // shownFrame stays at -1 until update has brought in a first frame, so this waits for the
    // worker to deliver.
    ASSERT_TRUE(updateUntil(k, [&] { return shownFrame(k) >= 0; }));
    const int first = shownFrame(k);
    EXPECT_TRUE(showsFrame(k, first));
    ASSERT_TRUE(updateUntil(k, [&] { return shownFrame(k) > first; }));
    EXPECT_TRUE(showsFrame(k, shownFrame(k)));

    // close waits for the worker to end, which is why the worker count is zero right after it. The
    // limit shows that the wait is short.
    const double closing = secondsFor([&] { k.close(); });
    // The capture ends after close, or the end sequence would be missing from the text.
    const std::string text = capture.stop();
    setenv("KZ_FAKE_FREENECT_LOG", logPath.c_str(), 1);
    EXPECT_LT(closing, 1.0);
    EXPECT_FALSE(k.isConnected());
    EXPECT_EQ(workerCount(), 0);
    EXPECT_EQ(threadCount(), baselineThreads);

    // No frame after close (one that came before it may still be converted).
    k.update();
    // The update before this takes in a frame that was still pending. After the pause, another
    // frame could come only from a worker that is still running.
    const int last = shownFrame(k);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    k.update();
    EXPECT_EQ(shownFrame(k), last);

    // The worker logs on its own thread.
    long openedTid = 0, closedTid = 0;
    for (const kztest::LogLine& l : kztest::logLines(text)) {
        if (l.priority == 'V' && l.message == "ofxKinect: Connection opened") openedTid = l.tid;
        if (l.priority == 'V' && l.message == "ofxKinect: Connection closed") closedTid = l.tid;
    }
    EXPECT_NE(openedTid, 0) << text;
    // On Linux the main thread's id equals the process id, so this shows that the message came
    // from another thread.
    EXPECT_NE(openedTid, static_cast<long>(getpid()));
    EXPECT_EQ(closedTid, openedTid);

    // open, then the worker: LED green, 11-bit depth, callback, the message,
    // depth stream; only polling until close, the tilt state read in every
    // pass; then the end sequence.
    std::vector<std::string> c;
    // The text mixes library calls with the handle's messages. Calls are kept whole, and the
    // opening message is reduced to a marker, so that its place among the calls can be checked.
    for (const std::string& line : kztest::linesOf(text)) {
        if (line.compare(0, 9, "freenect_") == 0) {
            c.push_back(line);
        } else if (line.find("ofxKinect: Connection opened") != std::string::npos) {
            c.push_back("(Connection opened)");
        }
    }
    const std::vector<std::string> start = {
        "freenect_init",           "freenect_num_devices -> 1",   "freenect_open_device 0",
        "freenect_set_user",       "freenect_set_led 1",          "freenect_find_depth_mode 1 0",
        "freenect_set_depth_mode 1 0", "freenect_set_depth_callback", "(Connection opened)", "freenect_start_depth"};
    const std::vector<std::string> end = {"freenect_set_tilt_degs 0", "freenect_update_tilt_state",
                                          "freenect_stop_depth",      "freenect_set_led 3",
                                          "freenect_close_device",    "freenect_shutdown"};
    // Must come before the slices below: with fewer calls, begin() + start.size() could lie past
    // the end. More than the sum also means that something ran between start and end.
    ASSERT_GT(c.size(), start.size() + end.size());
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + start.size()), start);
    // base() of a reverse iterator points one past the element found, so the range from lastPoll
    // to the end holds just what followed the last event call. If there was no event call, it is
    // begin().
    const auto lastPoll = std::find(c.rbegin(), c.rend(), "freenect_process_events_timeout").base();
    EXPECT_EQ(std::vector<std::string>(lastPoll, c.end()), end);
    int tiltReads = 0;
    // The comparison is "<" and not "!=", because lastPoll lies before the starting point when no
    // event call was found.
    for (auto it = c.begin() + start.size(); it < lastPoll; ++it) {
        EXPECT_EQ(pollingCalls.count(*it), 1u) << *it;
        if (*it == "freenect_update_tilt_state") {
            ++tiltReads;
        } else if (*it == "freenect_process_events_timeout") {
            // A pass ends with the event call, so the count of tilt updates since the previous one
            // must be exactly one; it then starts again from zero.
            EXPECT_EQ(tiltReads, 1) << "tilt state reads in the pass";
            tiltReads = 0;
        }
    }

    forgetCalls();
    // close has already shut the context down, so clear has only memory to give back and makes no
    // library call.
    k.clear();
    EXPECT_TRUE(calls().empty());
}

TEST_F(StandIn, RgbCameraOnRunsAVideoStream) {
    const struct {
        bool infrared;
        const char* videoMode;
    } cases[] = {{false, "freenect_set_video_mode 1 0"}, {true, "freenect_set_video_mode 1 2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.videoMode);
        forgetCalls();
        mode("stream");
        ofxKinect k;
        // setUseRGBCamera is not called here, so the video stream comes from the handle's default.
        // The first argument of init selects between the two video modes in the table.
        k.init(c.infrared, false, true);
        ASSERT_TRUE(k.open());
        ASSERT_TRUE(updateUntil(k, [&] { return shownFrame(k) >= 0; }));
        k.close();
        // Read after close, so that the stop calls are in the list.
        const std::vector<std::string> calls_ = calls();
        // Position of the first matching line, or the list's size if there is none. A call missing
        // on the left of a comparison therefore fails it, as no position exceeds the size.
        auto at = [&](const std::string& s) { return std::find(calls_.begin(), calls_.end(), s) - calls_.begin(); };
        const auto n = static_cast<long>(calls_.size());
        EXPECT_LT(at(c.videoMode), n);
        EXPECT_LT(at("freenect_set_video_callback"), at("freenect_start_video"));
        EXPECT_LT(at("freenect_start_depth"), at("freenect_start_video"));
        EXPECT_LT(at("freenect_stop_depth"), at("freenect_stop_video"));
        EXPECT_LT(at("freenect_stop_video"), at("freenect_set_led 3"));
    }
}

// What an exit handler does with the handle when the sensor library exits
// the process from inside its event call: it runs on the worker itself.
std::optional<ofxKinect> exitingHandle;

// A plain function, as std::atexit passes no argument, which is why the handle is a global. The
// buffers are looked at before reset destroys the handle. The last line is printed only if the
// destructor returns, so a worker that tried to join itself would not get that far.
void closeAtExit() {
    exitingHandle->close();
    exitingHandle->clear();
    std::fprintf(stderr, "handler: buffers %s\n", exitingHandle->getDistancePixels() != nullptr ? "kept" : "freed");
    exitingHandle.reset();
    std::fprintf(stderr, "handler: handle destroyed\n");
}

TEST_F(StandIn, ExitInsideTheEventCallNeitherJoinsNorFrees) {
    // EXPECT_EXIT runs its statement in a child process, so neither the exit handler nor the exit
    // touches this one. If the library never exits, the child ends with status 7 after 30 seconds,
    // and the expected status 1 is missed. The pattern also demands the handler's two lines right
    // after the library's message.
    mode("exit-mid-stream");
    // The process ends with the library's status and message: close, clear
    // and the destructor on the worker neither join it nor free the buffers
    // that the GL thread may still read (the handle's own storage aside).
    EXPECT_EXIT(
        {
            exitingHandle.emplace();
            exitingHandle->init(false, false, false);
            std::atexit(closeAtExit);
            exitingHandle->open();
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(1),
        "kz-fake-freenect: exiting inside the event call\nhandler: buffers kept\nhandler: handle destroyed\n");
}

TEST_F(StandIn, InitWhileStreamingStopsTheWorkerFirst) {
    mode("stream");
    ofxKinect k;
    k.init(false, false, false);
    ASSERT_TRUE(k.open());
    ASSERT_TRUE(updateUntil(k, [&] { return shownFrame(k) >= 0; }));
    // init on an open handle has to close it first: the worker would otherwise go on delivering
    // into images that are being set up again. The old picture is gone afterwards, and the device
    // and context have each been released once.
    k.init(false, false, false);
    EXPECT_FALSE(k.isConnected());
    EXPECT_EQ(workerCount(), 0);
    EXPECT_TRUE(allZero(k.getDistancePixels()));
    EXPECT_EQ(callCount("freenect_close_device"), 1);
    EXPECT_EQ(callCount("freenect_shutdown"), 1);
    // and the handle opens again
    ASSERT_TRUE(k.open());
    ASSERT_TRUE(updateUntil(k, [&] { return shownFrame(k) >= 0; }));
    k.close();
    EXPECT_EQ(callCount("freenect_shutdown"), 2);
}

TEST_F(StandIn, FramesReachTheHandleThatOpenedTheDevice) {
    mode("stream");
    // Constructed before the opener, with later constructed after it. Frames routed to the first
    // or the last handle made, and not to the one that opened the device, would show up in one of
    // these two.
    ofxKinect other;
    {
        ofxKinect opener;
        ofxKinect later;  // constructed last, never opened
        opener.init(false, false, false);
        later.init(false, false, false);
        other.init(false, false, false);
        ASSERT_TRUE(opener.open());
        ASSERT_TRUE(updateUntil(opener, [&] { return shownFrame(opener) >= 0; }));
        // A handle's images change in update, so without these calls a misdirected frame would go
        // unnoticed.
        later.update();
        other.update();
        EXPECT_TRUE(allZero(later.getDistancePixels()));
        EXPECT_TRUE(allZero(other.getDistancePixels()));
        // destroyed while streaming: the destructor stops the worker
    }
    EXPECT_EQ(workerCount(), 0);
    // One shutdown for the opener; the two handles that never opened add none.
    EXPECT_EQ(callCount("freenect_shutdown"), 1);
}

}  // namespace
