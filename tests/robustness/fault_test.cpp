// Sensor faults at the application's level: the shared library driven as the
// Java side drives it (lifecycle_driver, one process per case), with the
// stand-in libfreenect selected at load time in one of its fault modes:
//   fail-mid-stream  three frames, then every event call fails at once (the
//                    replay's end): the worker backs off longer each time;
//   stall            one frame, then event calls deliver nothing and return
//                    only at their timeout;
//   fast             a frame every millisecond, far more than frames rendered.
// In each case the frames keep showing the last delivered depth frame whole,
// the worker neither spins nor fills the log, and the exit entry returns
// promptly (a back-off wait does not hold it up), after the worker has ended.
//
// And the sensor library ending the process from inside its event call, as
// the replay library does on a file it cannot read (exit-mid-stream).
#include "kz_test_frames.h"
#include "kz_test_process.h"
#include "kz_test_scratch.h"
#include "ofxKinect.h"
#include "zones.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int W = 640;
constexpr int H = 480;

// ---- a driver process ---------------------------------------------------------

using kztest::Outcome;
using kztest::ScratchDir;

// Runs argv with the environment plus `env`; killed after `timeout` seconds.
Outcome spawn(const ScratchDir& scratch, const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& env, double timeout) {
    return kztest::spawn(argv, env, scratch / "stdout", scratch / "stderr", timeout);
}

// ---- what a frame shows ---------------------------------------------------------

using kztest::black;
using kztest::Frame;
using kztest::readRaw;
using kztest::yellow;

// The text line's cells: rows 262..275, from column 10.
bool inTextLine(int y) { return y >= 262 && y <= 275; }

// The stand-in's depth frame k reads, after the clamp, as the word (k + i) % 4096 at index i.
bool nearInFrame(int k, int texelX, int texelY) {
    const int i = texelY * W + texelX;
    return ofxKinect::rawToCentimeters(static_cast<uint16_t>((k + i) % 4096)) < zones::nearThreshold;
}

// Where a pixel of the 640 x 480 mask quad samples its texture: the quad spans
// texels 1 .. 639 across and 1 .. 479 down, sampled linearly at pixel centres.
// False where the sample lies too near a texel centre to say which pair of
// texels it blends.
bool texelPair(int pixel, int pixels, int& first) {
    const double u = 1.0 + (pixel + 0.5) * (pixels - 2.0) / pixels - 0.5;
    first = static_cast<int>(std::floor(u));
    const double frac = u - first;
    return frac > 0.05 && frac < 0.95;
}

// Checks every mask pixel whose sample blends texels of one kind: exactly
// yellow where the frame's distances are near, black where not. Returns the
// number of pixels that differ (and how many were checked), or 1 at the first
// difference with `firstOnly`.
int maskMismatches(const Frame& im, int k, int& checked, bool firstOnly = false) {
    checked = 0;
    int bad = 0;
    for (int y = 0; y < H; ++y) {
        int ty = 0;
        if (inTextLine(y) || !texelPair(y, H, ty)) {
            continue;
        }
        for (int x = 0; x < W; ++x) {
            int tx = 0;
            if (!texelPair(x, W, tx)) {
                continue;
            }
            const bool n = nearInFrame(k, tx, ty);
            if (nearInFrame(k, tx + 1, ty) != n || nearInFrame(k, tx, ty + 1) != n ||
                nearInFrame(k, tx + 1, ty + 1) != n) {
                continue;  // a blend of near and far
            }
            ++checked;
            if (im.at(x, y) != (n ? yellow : black)) {
                if (firstOnly) {
                    return 1;
                }
                ++bad;
            }
        }
    }
    return bad;
}

// The stand-in frame, among k = 0..4095, that the image's mask shows whole;
// -1 when none does.
int frameShown(const Frame& im) {
    for (int k = 0; k < 4096; ++k) {
        int checked = 0;
        // A wrong frame shows within one period of the pattern (4096 pixels).
        if (maskMismatches(im, k, checked, true) == 0 && checked > W * H / 2) {
            return k;
        }
    }
    return -1;
}

// Pixels that differ between two frames, leaving out the frame rate at the end
// of the text line: its digits start at column 402 at the earliest (the
// shortest line's first 49 characters come before them).
int differencesBesidesFrameRate(const Frame& a, const Frame& b) {
    int n = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (inTextLine(y) && x >= 402) {
                continue;
            }
            n += a.at(x, y) != b.at(x, y) ? 1 : 0;
        }
    }
    return n;
}

// ---- the cases ------------------------------------------------------------------

struct FaultCase {
    const char* name;
    const char* mode;          // KZ_FAKE_FREENECT
    const char* frames;        // KZ_FAKE_FREENECT_FRAMES, or null
    int lastFrame;             // the frame that stays shown; -1: frames keep coming
    double secondsPerCall;     // the least an event call takes in this mode, back-off included
    int extraCalls;            // calls beyond that pace: frames, a back-off still growing
    bool idleWorker;           // the worker mostly waits: its CPU is measured
    double exitWithin;         // seconds the exit entry may take
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SensorFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SensorFault, LastFrameStaysWorkerRestsExitIsPrompt) {
    const FaultCase& c = GetParam();
    ScratchDir scratch;
    const fs::path calls = scratch / "calls";
    std::map<std::string, std::string> env = {{"LD_LIBRARY_PATH", KZ_FAKE_FREENECT_DIR},
                                              {"KZ_FAKE_FREENECT", c.mode},
                                              {"KZ_FAKE_FREENECT_LOG", calls.string()}};
    if (c.frames != nullptr) {
        env["KZ_FAKE_FREENECT_FRAMES"] = c.frames;
    }
    const std::string first = (scratch / "first.raw").string();
    const std::string later = (scratch / "later.raw").string();
    // Frames before and after a quiet stretch in which only the worker runs.
    const Outcome r = spawn(scratch,
                            {KZ_DRIVER, KZ_PROBE_LIBRARY, "gl=640x480", "load", "init", "setup", "created",
                             "resize=640x480", "tick", "sleep=400", "tick", "raw=" + first, "cpu", "sleep=600", "cpu",
                             "tick", "raw=" + later, "timed-exit"},
                            env, 60);
    ASSERT_EQ(r.status, 0) << r.err;

    const Frame a = readRaw(first);
    const Frame b = readRaw(later);
    ASSERT_EQ(a.width(), W);
    ASSERT_EQ(b.width(), W);
    const int shownA = frameShown(a);
    const int shownB = frameShown(b);
    if (c.lastFrame >= 0) {
        // The last delivered frame, whole, in both; counters and distance too.
        EXPECT_EQ(shownA, c.lastFrame);
        EXPECT_EQ(shownB, c.lastFrame);
        EXPECT_EQ(differencesBesidesFrameRate(a, b), 0);
    } else {
        // Each frame shows one whole depth frame, and newer ones came between.
        EXPECT_GE(shownA, 0);
        EXPECT_GE(shownB, 0);
        EXPECT_GT((shownB - shownA + 4096) % 4096, 5) << shownA << " then " << shownB;
    }

    // The worker does not spin: over the quiet stretch the process used little
    // CPU (a spinning worker takes a whole core), and over the run it made no
    // more event calls than the mode's pace allows.
    const std::vector<double> cpu = r.values("cpu");
    ASSERT_EQ(cpu.size(), 2u) << r.out;
    if (c.idleWorker) {
        EXPECT_LT(cpu[1] - cpu[0], 0.6 * 0.25) << "the worker spins";
    }
    const std::vector<std::string> log = kztest::fileLines(calls);
    const int events = kztest::countStartingWith(log, "freenect_process_events_timeout");
    EXPECT_LE(events, static_cast<int>(r.seconds / c.secondsPerCall) + c.extraCalls)
        << "event calls over " << r.seconds << " s";
    if (c.lastFrame < 0) {
        EXPECT_GT(events, 4 * 4) << "frames must come faster than the four rendered";
    }

    // Nothing in the application's log: a fault does not repeat a message.
    EXPECT_LT(kztest::linesOf(r.err).size(), 5u) << r.err;

    // The exit entry returns promptly, and only after the worker ended: its
    // end sequence comes before the entry returned, and no call after it.
    const std::vector<double> exitSeconds = r.values("exit-seconds");
    ASSERT_EQ(exitSeconds.size(), 1u) << r.out;
    EXPECT_LT(exitSeconds[0], c.exitWithin);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "exit returned");
    EXPECT_EQ(kztest::countStartingWith(log, "freenect_close_device"), 1);
    EXPECT_EQ(kztest::countStartingWith(log, "freenect_shutdown"), 1);
    if (log.size() >= 2) {
        EXPECT_EQ(log[log.size() - 2], "freenect_shutdown");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SensorFault,
                         // Failing calls back off from 50 ms, doubling to 1 s: five calls
                         // until it is that long, and at the exit the worker is in a wait
                         // of most of a second.
                         ::testing::Values(FaultCase{"FailMidStream", "fail-mid-stream", "3", 2, 1.0, 10, true, 0.25},
                                           FaultCase{"Stall", "stall", "1", 0, 0.02, 20, true, 1.0},
                                           FaultCase{"Fast", "fast", nullptr, -1, 0.001, 20, false, 1.0}),
                         [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

// ---- the sensor library exits the process ------------------------------------------

struct ExitCase {
    const char* name;
    const char* frames;              // delivered before the exiting event call
    const char* exitMs;              // how long into that call the exit comes
    std::vector<std::string> steps;  // after init
    const char* unreached;           // the line the driver would print had the process gone on
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class SensorLibraryExit : public ::testing::TestWithParam<ExitCase> {};

// The exit handler then runs on the Kinect worker while the GL thread is
// still in setup, draws frames, or waits in the exit entry for that very
// worker. The process ends with the library's status and message: no
// self-join, no abort, no report.
TEST_P(SensorLibraryExit, EndsWithTheLibrarysStatusAndMessage) {
    const ExitCase& c = GetParam();
    ScratchDir scratch;
    std::vector<std::string> argv = {KZ_DRIVER, KZ_PROBE_LIBRARY, "gl=640x480", "load", "init"};
    argv.insert(argv.end(), c.steps.begin(), c.steps.end());
    const Outcome r = spawn(scratch, argv,
                            {{"LD_LIBRARY_PATH", KZ_FAKE_FREENECT_DIR},
                             {"KZ_FAKE_FREENECT", "exit-mid-stream"},
                             {"KZ_FAKE_FREENECT_FRAMES", c.frames},
                             {"KZ_FAKE_FREENECT_EXIT_MS", c.exitMs}},
                            60);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.countErr("kz-fake-freenect: exiting inside the event call\n"), 1) << r.err;
    for (const char* report : {"terminate called", "Sanitizer", "runtime error"}) {
        EXPECT_EQ(r.countErr(report), 0) << r.err;
    }
    EXPECT_TRUE(r.lines(c.unreached).empty()) << "the exit came too late for this case:\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SensorLibraryExit,
    // After an exit has begun, the driver may only call into the library
    // without its own objects: render-for, or an entry it is already inside.
    ::testing::Values(
        ExitCase{"WhileSetupRuns", "0", "0", {"setup", "render-for=5000"}, "rendered "},
        ExitCase{"WhileFramesRender", "3", "200", {"setup", "created", "resize=640x480", "tick", "render-for=5000"},
                 "rendered "},
        ExitCase{"WhileTheExitEntryWaits", "0", "200", {"setup", "created", "resize=640x480", "timed-exit"},
                 "exit-seconds "}),
    [](const ::testing::TestParamInfo<ExitCase>& p) { return std::string(p.param.name); });

}  // namespace
