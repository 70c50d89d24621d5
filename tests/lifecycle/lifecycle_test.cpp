// Start-up, frames, pause, resize, touches and shutdown through the shared
// library, driven as the Java side drives it. Each case runs lifecycle_driver
// (or the host, or a JVM) as a process of its own and checks what it prints
// and what its frames show; the driver loads the library's copy with the
// probes of probe.h, the host and the JVM the library itself. The sensor is
// the stand-in libfreenect with no device unless a case replays a recording
// through fakenect.
#include "display_model.h"
#include "kz_test_floatbits.h"
#include "kz_test_frames.h"
#include "kz_test_log.h"
#include "kz_test_process.h"
#include "kz_test_scratch.h"
#include "ofxAndroidLifecycle.h"
#include "ofxKinect.h"
#include "scenes.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>


#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- processes --------------------------------------------------------------

using kztest::Outcome;
using kztest::readFile;
using kztest::sameBits;
using kztest::words;

// Files of this test process, kept when a test failed.
fs::path scratch(const std::string& name) { return kztest::processScratch(name); }

// Runs argv with extra environment entries; kills it after timeout seconds.
Outcome spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, double timeout = 60) {
    static int serial = 0;
    ++serial;
    return kztest::spawn(argv, env, scratch("out" + std::to_string(serial)), scratch("err" + std::to_string(serial)),
                         timeout);
}

std::map<std::string, std::string> noKinect() {
    return {{"LD_LIBRARY_PATH", KZ_FAKE_FREENECT_DIR}, {"KZ_FAKE_FREENECT", "no-device"}};
}

Outcome drive(const std::vector<std::string>& steps, std::map<std::string, std::string> env = noKinect()) {
    std::vector<std::string> argv = {KZ_DRIVER, KZ_PROBE_LIBRARY};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return spawn(argv, env);
}

// A recording in the replay library's format, made once per test process.
std::string recording(const std::string& scene, int frames, int intervalMs) {
    static std::map<std::string, std::string> made;
    const std::string key = scene + "-" + std::to_string(frames) + "-" + std::to_string(intervalMs);
    if (made.count(key) == 0) {
        const std::string dir = scratch(key).string();
        const Outcome r = spawn({KZ_MAKE_RECORDING, "--out", dir, "--scene", scene, "--frames", std::to_string(frames),
                             "--interval-ms", std::to_string(intervalMs)},
                            {});
        EXPECT_EQ(r.status, 0) << r.err;
        made[key] = dir;
    }
    return made[key];
}

float hexFloat(const std::string& s) { return std::strtof(s.c_str(), nullptr); }

// ---- frames -----------------------------------------------------------------

using kztest::black;
using kztest::Frame;
using kztest::lightBlue;
using kztest::readRaw;
using kztest::Rgb;
using kztest::yellow;

const Rgb grey = kztest::grey100;
const Rgb magenta{255, 0, 255};  // what the driver's mark step clears to

Frame readPng(const fs::path& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) {
        ADD_FAILURE() << "cannot read " << p << ": " << image.message;
        return Frame();
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << p << ": " << image.message;
    }
    return Frame(static_cast<int>(image.width), static_cast<int>(image.height), std::move(rgba));
}

// What the application shows without a Kinect (every pixel near: the mask all
// yellow) with the given text line, from the display model: a w x h surface
// cleared grey, the app's viewport vw x vh at its bottom left, the mask's
// 640 x 480 and the line at the viewport's top left, cut at its edges.
Frame noKinectReference(int w, int h, int vw, int vh, const std::string& line) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        const int vy = y - (h - vh);  // row in the viewport, from its top
        for (int x = 0; x < w; ++x) {
            Rgb c = grey;
            if (x < vw && x < 640 && vy >= 0 && vy < vh && vy < 480) {
                c = display::lineLit(line, x, vy) ? lightBlue : yellow;
            }
            uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
            p[0] = static_cast<uint8_t>(c.r);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.b);
            p[3] = 255;
        }
    }
    return Frame(w, h, std::move(rgba));
}

std::string firstLine(const std::string& fps = "0.000000") {
    return "L 48 / D 48 / U 48 / R 48 / dist[200] 0.000000 / fps: " + fps;
}

std::string fpsText(float avg) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(avg));
    return buf;
}

// Every pixel equal in colour; reports the first differences.
void expectSameFrame(const Frame& got, const Frame& want, const std::string& what) {
    ASSERT_EQ(got.width(), want.width()) << what;
    ASSERT_EQ(got.height(), want.height()) << what;
    int bad = 0;
    std::ostringstream first;
    for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) {
            const Rgb a = got.at(x, y);
            const Rgb b = want.at(x, y);
            if (!(a == b) && ++bad <= 5) {
                first << " (" << x << "," << y << ") got " << a.r << "," << a.g << "," << a.b << " want " << b.r
                      << "," << b.g << "," << b.b << ";";
            }
        }
    }
    EXPECT_EQ(bad, 0) << what << ":" << first.str();
}

bool allOf(const Frame& f, Rgb c) {
    for (int y = 0; y < f.height(); ++y) {
        for (int x = 0; x < f.width(); ++x) {
            if (!(f.at(x, y) == c)) {
                return false;
            }
        }
    }
    return true;
}

// A frame of the "bands" scene as the application must show it: the mask's
// interior exactly yellow and black (its edges blend under linear filtering),
// and the text line's counters in light blue. The distance and the rate, which
// vary from frame to frame, are not checked.
void expectBandsFrame(const Frame& f, const std::string& what) {
    ASSERT_EQ(f.width(), 640) << what;
    ASSERT_EQ(f.height(), 480) << what;
    // The scene's near pixels: the same in every frame of it.
    const scenes::Frame raw = scenes::makeFrame("bands", 0, 40);
    std::vector<uint8_t> nearMap(640 * 480);
    for (size_t i = 0; i < nearMap.size(); ++i) {
        nearMap[i] = ofxKinect::rawToCentimeters(raw[i]) < 100.0f ? 1 : 0;
    }
    auto uniformAround = [&](int x, int y) {
        const uint8_t v = nearMap[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int xx = x + dx, yy = y + dy;
                if (xx >= 0 && yy >= 0 && xx < 640 && yy < 480 &&
                    nearMap[static_cast<size_t>(yy) * 640 + static_cast<size_t>(xx)] != v) {
                    return false;
                }
            }
        }
        return true;
    };

    // The counters' glyphs, from the display model.
    const std::string counters = "L 48 / D 7 / U 20 / R 2 / dist[200] ";
    const int textEnd = 10 + 8 * static_cast<int>(counters.size());
    int bad = 0;
    std::ostringstream first;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool inLine = y >= 262 && y <= 275 && x >= 10;
            if (inLine && x >= textEnd) {
                continue;  // the distance and the rate: they vary
            }
            Rgb want{};
            if (inLine && display::lineLit(counters, x, y)) {
                want = lightBlue;
            } else if (uniformAround(x, y)) {
                want = nearMap[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] != 0 ? yellow : black;
            } else {
                continue;  // the mask's edges blend under linear filtering
            }
            if (!(f.at(x, y) == want) && ++bad <= 5) {
                first << " (" << x << "," << y << ")";
            }
        }
    }
    EXPECT_EQ(bad, 0) << what << ": pixels off:" << first.str();
}

// ---- the frame-rate average -------------------------------------------------

// Follows "tick T0 T1 AVG" lines: the frame's own reading lies in whole
// milliseconds between T0 and T1, so every reading in that range is a
// candidate, and the printed average must come out of one of them. Returns the
// averages; fails when no candidate explains a frame.
std::vector<float> checkTicks(const std::vector<std::string>& ticks) {
    struct State {
        float tPrev, avg;
        bool operator<(const State& o) const {
            return tPrev < o.tPrev || (tPrev == o.tPrev && kztest::floatBits(avg) < kztest::floatBits(o.avg));
        }
    };
    std::set<State> states = {{0.0f, 0.0f}};
    std::vector<float> avgs;
    for (const std::string& line : ticks) {
        const auto w = words(line);
        if (w.size() != 4) {
            ADD_FAILURE() << "bad line " << line;
            return avgs;
        }
        const float t0 = hexFloat(w[1]);
        const float t1 = hexFloat(w[2]);
        const float observed = hexFloat(w[3]);
        const long k0 = std::lround(static_cast<double>(t0) * 1000.0);
        const long k1 = std::lround(static_cast<double>(t1) * 1000.0);
        EXPECT_TRUE(sameBits(static_cast<float>(k0) * 0.001f, t0)) << "time not in whole milliseconds: " << line;
        std::set<State> next;
        for (const State& s : states) {
            for (long k = k0; k <= k1; ++k) {
                const float t = static_cast<float>(k) * 0.001f;
                const float avg = ofxAndroidNextFrameRate(s.avg, t - s.tPrev);
                if (sameBits(avg, observed)) {
                    next.insert({t, avg});
                }
            }
        }
        if (next.empty()) {
            ADD_FAILURE() << "no frame time in [" << t0 << ", " << t1 << "] gives the average " << observed << " ("
                          << line << ")";
            return avgs;
        }
        states = next;
        avgs.push_back(observed);
    }
    return avgs;
}

// ---- start-up and frames ----------------------------------------------------

TEST(Lifecycle, NoFrameUntilSurfaceThenFirstFrameShowsZeroRate) {
    const Outcome r = drive({"gl=640x480", "load", "init", "setup", "resize=640x480", "mark", "render", "render", "fps",
                         "raw=" + scratch("paused.raw").string(), "created", "render",
                         "raw=" + scratch("first.raw").string(), "fps"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto fps = r.lines("fps ");
    ASSERT_EQ(fps.size(), 2u);
    EXPECT_EQ(hexFloat(words(fps[0])[1]), 0.0f) << "renders while paused keep no time";
    EXPECT_GT(hexFloat(words(fps[1])[1]), 0.0f);
    EXPECT_TRUE(allOf(readRaw(scratch("paused.raw")), magenta)) << "a paused render must not clear or draw";
    expectSameFrame(readRaw(scratch("first.raw")), noKinectReference(640, 480, 640, 480, firstLine()),
                    "first frame");
    // Start-up without a Kinect reports it and carries on; the lifecycle
    // notices stay below the default level.
    EXPECT_EQ(r.countErr("ofxKinect: Did not find a device"), 1) << r.err;
    EXPECT_EQ(r.countErr("runAppViaInfiniteLoop"), 0);
    EXPECT_EQ(r.countErr("onSurfaceCreated"), 0);
}

TEST(Lifecycle, LifecycleNoticesShowAtVerbose) {
    const Outcome r = drive({"gl=64x64", "load", "verbose", "init", "setup", "created", "resize=64x64", "destroyed"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Notices are Android's info priority.
    for (const char* notice : {"runAppViaInfiniteLoop", "setup", "resize", "onSurfaceCreated", "onSurfaceDestroyed"}) {
        EXPECT_EQ(kztest::countOfLines(r.err, 'I', notice), 1) << notice << " in\n" << r.err;
    }
}

TEST(Lifecycle, RenderBeforeSetupOrAfterExitIsSkipped) {
    const Outcome r = drive({"gl=640x480", "load", "init", "created", "resize=640x480", "mark", "render", "fps",
                         "raw=" + scratch("before.raw").string(), "setup", "tick", "tick", "exit", "mark", "render",
                         "fps", "raw=" + scratch("after.raw").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto fps = r.lines("fps ");
    const auto ticks = r.lines("tick ");
    ASSERT_EQ(fps.size(), 2u);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(hexFloat(words(fps[0])[1]), 0.0f);
    EXPECT_TRUE(allOf(readRaw(scratch("before.raw")), magenta));
    EXPECT_TRUE(allOf(readRaw(scratch("after.raw")), magenta));
    EXPECT_EQ(words(fps[1])[1], words(ticks[1])[3]) << "a render after exit keeps no time";
}

TEST(Lifecycle, FrameRateAverageFollowsFrameTimesAndPauses) {
    std::vector<std::string> steps = {"gl=64x64", "load", "init", "setup", "created", "resize=64x64", "sleep=30",
                                      "tick"};
    for (int ms : {20, 20, 50, 5, 0, 0, 0, 0, 0, 33}) {
        steps.push_back("sleep=" + std::to_string(ms));
        steps.push_back("tick");
    }
    // A pause: renders in it keep no time, the first frame after it counts it.
    for (const auto& [pauser, resumer] : {std::pair<const char*, const char*>{"pause", "resume"},
                                          std::pair<const char*, const char*>{"destroyed", "created"}}) {
        steps.insert(steps.end(), {pauser, "render", "sleep=200", "render", "fps", resumer, "tick", "tick"});
    }
    const Outcome r = drive(steps);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ticks = r.lines("tick ");
    ASSERT_EQ(ticks.size(), 15u);
    const std::vector<float> avgs = checkTicks(ticks);
    ASSERT_EQ(avgs.size(), 15u);
    // The clock starts at init: the first frame's interval holds the sleep
    // before it and lies within the driver's run.
    EXPECT_GE(hexFloat(words(ticks[0])[1]), 0.030f) << ticks[0];
    EXPECT_LE(hexFloat(words(ticks[0])[2]), static_cast<float>(r.seconds)) << ticks[0];
    const auto paused = r.lines("fps ");
    ASSERT_EQ(paused.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const size_t before = 10 + 2 * static_cast<size_t>(i);  // the tick before the pause
        EXPECT_EQ(hexFloat(words(paused[static_cast<size_t>(i)])[1]), avgs[before]) << "paused renders keep no time";
        EXPECT_LT(avgs[before + 1], avgs[before]) << "the interval with the pause pulls the average down";
    }
}

TEST(FrameRate, StepFollowsTheExponentialAverage) {
    // Frame times as the render entry sees them.
    EXPECT_EQ(ofxAndroidNextFrameRate(42.0f, 0.0f), 42.0f) << "same millisecond";
    EXPECT_EQ(ofxAndroidNextFrameRate(42.0f, 0.00001f), 42.0f) << "at the limit";
    EXPECT_EQ(ofxAndroidNextFrameRate(42.0f, -0.001f), 42.0f);
    EXPECT_EQ(ofxAndroidNextFrameRate(10.0f, 0.5f), 0.9f * 10.0f + 0.1f * 2.0f);
    EXPECT_EQ(ofxAndroidNextFrameRate(0.0f, 2.0f), 0.1f * 0.5f);
    // 1 / dt in double, then single precision: 1 / 0.001f is 999.99994f.
    EXPECT_EQ(ofxAndroidNextFrameRate(0.0f, 0.001f), 0.1f * 999.99994f);
    // Steady 60 frames a second after a first interval of 2 s, in whole ms:
    // frame n shows the average after frame n - 1.
    float avg = ofxAndroidNextFrameRate(0.0f, 2.0f);
    float tPrev = 2.0f;
    std::map<int, float> shown;
    for (int frame = 2; frame <= 45; ++frame) {
        shown[frame] = avg;
        const long ms = 2000 + std::lround(static_cast<double>(frame - 1) * 1000.0 / 60.0);
        const float t = static_cast<float>(ms) * 0.001f;
        avg = ofxAndroidNextFrameRate(avg, t - tPrev);
        tPrev = t;
    }
    EXPECT_NEAR(shown[12], 39.0f, 1.0f);
    EXPECT_NEAR(shown[23], 53.0f, 1.0f);
    EXPECT_NEAR(shown[45], 59.0f, 1.0f);
}

TEST(Lifecycle, ResizeChangesViewportFromTheNextFrameOnly) {
    const Outcome r = drive({"gl=640x480", "load", "init", "setup", "created", "tick",
                         "raw=" + scratch("default.raw").string(), "resize=400x300",
                         "raw=" + scratch("unchanged.raw").string(), "tick", "raw=" + scratch("resized.raw").string(),
                         "resize=1000x700", "tick", "raw=" + scratch("larger.raw").string(), "resize=640x0",
                         "tick", "raw=" + scratch("flat.raw").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ticks = r.lines("tick ");
    ASSERT_EQ(ticks.size(), 4u);
    // Until the first resize the surface is taken as 320 x 480.
    const Frame first = readRaw(scratch("default.raw"));
    expectSameFrame(first, noKinectReference(640, 480, 320, 480, firstLine()), "before any resize");
    expectSameFrame(readRaw(scratch("unchanged.raw")), first, "a resize draws nothing by itself");
    const std::string second = firstLine(fpsText(hexFloat(words(ticks[0])[3])));
    expectSameFrame(readRaw(scratch("resized.raw")), noKinectReference(640, 480, 400, 300, second), "after 400x300");
    const std::string third = firstLine(fpsText(hexFloat(words(ticks[1])[3])));
    expectSameFrame(readRaw(scratch("larger.raw")), noKinectReference(640, 480, 1000, 700, third),
                    "after 1000x700");
    // A height of 0 draws into a viewport one row high: the mask's top row.
    expectSameFrame(readRaw(scratch("flat.raw")), noKinectReference(640, 480, 640, 1, ""), "after 640x0");
}

TEST(Lifecycle, TouchesChangeNothingShownAndNotTheBaseFields) {
    const std::vector<std::string> touches = {"down=0,10.75,20.25,0.5", "move=0,-3.5,1e30,1",
                                              "down=1,nan,inf,0",       "move=1,700.9,-0.99,0.25",
                                              "up=0,-1e30,5.5,0",       "up=1,320,240,0"};
    std::vector<std::string> steps = {"gl=640x480", "load", "listen"};
    steps.insert(steps.end(), touches.begin(), touches.end());  // no app yet
    steps.insert(steps.end(), {"init", "mouse"});
    steps.insert(steps.end(), touches.begin(), touches.end());  // before setup
    steps.insert(steps.end(), {"setup", "created", "resize=640x480", "tick"});
    steps.insert(steps.end(), touches.begin(), touches.end());  // between frames
    steps.insert(steps.end(), {"mouse", "tick", "raw=" + scratch("touched.raw").string(), "pause"});
    steps.insert(steps.end(), touches.begin(), touches.end());  // paused
    steps.insert(steps.end(), {"exit"});
    steps.insert(steps.end(), touches.begin(), touches.end());  // after exit
    steps.push_back("mouse");
    const Outcome r = drive(steps);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines("mouse "), (std::vector<std::string>{"mouse 0 0", "mouse 0 0", "mouse 0 0"}));
    const auto ticks = r.lines("tick ");
    ASSERT_EQ(ticks.size(), 2u);
    expectSameFrame(readRaw(scratch("touched.raw")),
                    noKinectReference(640, 480, 640, 480, firstLine(fpsText(hexFloat(words(ticks[0])[3])))),
                    "frame after touches");
    // Every touch reaches its event unconverted, with or without an app.
    const auto events = r.lines("event touch");
    ASSERT_EQ(events.size(), 5 * touches.size());
    const std::map<std::string, std::string> kinds = {{"down", "touchDown"}, {"move", "touchMoved"}, {"up", "touchUp"}};
    for (size_t i = 0; i < events.size(); ++i) {
        const std::string& t = touches[i % touches.size()];
        const auto w = words(events[i]);
        ASSERT_EQ(w.size(), 6u) << events[i];
        EXPECT_EQ(w[1], kinds.at(t.substr(0, t.find('='))));
        float id = 0, x = 0, y = 0, p = 0;
        std::sscanf(t.substr(t.find('=') + 1).c_str(), "%f,%f,%f,%f", &id, &x, &y, &p);
        EXPECT_EQ(std::stoi(w[2]), static_cast<int>(id)) << events[i];
        EXPECT_TRUE(sameBits(hexFloat(w[3]), x) || (std::isnan(x) && std::isnan(hexFloat(w[3])))) << events[i];
        EXPECT_TRUE(sameBits(hexFloat(w[4]), y)) << events[i];
        EXPECT_TRUE(sameBits(hexFloat(w[5]), p)) << events[i];
    }
}

TEST(Lifecycle, NewContextAtSurfaceCreationRecreatesTheTextures) {
    // A scene with black in the mask: a lost mask texture would draw all yellow.
    const std::string dir = recording("bands", 40, 33);
    const Outcome r = drive({"replay=" + dir, "gl=640x480", "load", "init", "setup", "created", "resize=640x480",
                             "sleep=100", "tick", "textures", "created", "textures", "tick", "textures",
                             "raw=" + scratch("same.raw").string(), "gl=640x480", "created", "textures", "tick",
                             "raw=" + scratch("new.raw").string()},
                            {});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto textures = r.lines("textures ");
    ASSERT_EQ(textures.size(), 4u);
    // Counted after the next frame too: a font rebuilt there would add one.
    EXPECT_EQ(textures[1], textures[0]) << "a second surface on the same context re-creates nothing";
    EXPECT_EQ(textures[2], textures[0]) << "nor does the frame after it";
    EXPECT_NE(textures[3], "textures 0") << "the new context gets the app's textures";
    expectBandsFrame(readRaw(scratch("same.raw")), "same context");
    expectBandsFrame(readRaw(scratch("new.raw")), "new context");
}

TEST(Lifecycle, SecondInitCreatesNothingAndSecondSetupPassesThrough) {
    const Outcome r = drive({"gl=640x480", "load", "init", "init", "setup", "setup", "created", "resize=640x480", "tick",
                         "raw=" + scratch("twice.raw").string(), "exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.countErr("ofxKinect: Did not find a device"), 2) << "each setup opens the sensor anew";
    expectSameFrame(readRaw(scratch("twice.raw")), noKinectReference(640, 480, 640, 480, firstLine()), "frame");
}

// ---- shutdown ---------------------------------------------------------------

struct ShutdownCase {
    const char* name;
    std::vector<std::string> steps;
    bool sensor;  // the stand-in streams; otherwise it has no device
};

void PrintTo(const ShutdownCase& c, std::ostream* os) { *os << c.name; }

class Shutdown : public ::testing::TestWithParam<ShutdownCase> {};

TEST_P(Shutdown, ExitHandlerRunsOnceAndTheProcessEndsPromptly) {
    const ShutdownCase& c = GetParam();
    const fs::path log = scratch(std::string(c.name) + ".calls");
    std::map<std::string, std::string> env = noKinect();
    if (c.sensor) {
        env["KZ_FAKE_FREENECT"] = "stream";
    }
    env["KZ_FAKE_FREENECT_LOG"] = log.string();
    const fs::path glLog = scratch(std::string(c.name) + ".gl");
    env["KZ_GL_LOG"] = glLog.string();
    std::vector<std::string> steps = {"gl=64x64", "load", "listen", "report-at-exit", "verbose"};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    const Outcome r = drive(steps, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.seconds, 10.0);
    // One exit event, and no application recorded after the handler (the
    // order of its steps is the entries test's).
    EXPECT_EQ(r.lines("event exit").size(), 1u) << r.out;
    EXPECT_EQ(r.lines("after-exit "), std::vector<std::string>{"after-exit app=null"}) << r.out;
    const std::string calls = readFile(log);
    // An app that was never set up has no GL object to end: no GL call at all.
    const bool setUp = std::find(c.steps.begin(), c.steps.end(), "setup") != c.steps.end();
    EXPECT_EQ(readFile(glLog).empty(), !setUp) << readFile(glLog);
    auto count = [&](const std::string& call) { return kztest::countStartingWith(kztest::linesOf(calls), call); };
    if (c.sensor) {
        // One close sequence, from the first exit: the later ones find nothing.
        EXPECT_EQ(r.countErr("ofxKinect: Connection closed"), 1) << r.err;
        EXPECT_EQ(count("freenect_close_device"), 1) << calls;
        EXPECT_EQ(count("freenect_set_led 3"), 1) << calls;
        EXPECT_EQ(count("freenect_shutdown"), 1) << calls;
    } else {
        EXPECT_EQ(r.countErr("ofxKinect: Connection closed"), 0) << r.err;
        EXPECT_EQ(count("freenect_open_device"), 0) << calls;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Shutdown,
    ::testing::Values(ShutdownCase{"NeverSetUp", {"init"}, false},
                      ShutdownCase{"NeverSetUpExitEntry", {"init", "exit", "exit"}, false},
                      ShutdownCase{"NoSensor", {"init", "setup", "created", "resize=64x64", "tick", "exit"}, false},
                      ShutdownCase{"NoSensorExitTwice",
                                   {"init", "setup", "created", "resize=64x64", "tick", "exit", "exit"},
                                   false},
                      ShutdownCase{"NoSensorNoExitEntry", {"init", "setup", "created", "tick"}, false},
                      ShutdownCase{"Sensor",
                                   {"init", "setup", "created", "resize=64x64", "tick", "sleep=50", "tick", "exit"},
                                   true},
                      ShutdownCase{"SensorExitTwice",
                                   {"init", "setup", "created", "resize=64x64", "tick", "sleep=50", "exit", "exit"},
                                   true},
                      ShutdownCase{"SensorNoExitEntry", {"init", "setup", "created", "tick", "sleep=50"}, true}),
    [](const ::testing::TestParamInfo<ShutdownCase>& p) { return std::string(p.param.name); });

TEST(ShutdownReplay, ExitAfterTheRecordingEndedIsPrompt) {
    const std::string dir = recording("far", 3, 1);
    const Outcome r = drive({"replay=" + dir, "gl=64x64", "load", "report-at-exit", "init", "setup", "created",
                         "resize=64x64", "tick", "sleep=400", "tick", "tick", "exit"},
                        {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.seconds, 10.0);
    EXPECT_EQ(r.lines("after-exit "), std::vector<std::string>{"after-exit app=null"});
}

// ---- the host ---------------------------------------------------------------

TEST(Host, HelpAndUsageErrors) {
    const Outcome help = spawn({KZ_HOST, "--help"}, {});
    EXPECT_EQ(help.status, 0);
    for (const char* opt : {"--size", "--frames", "--seconds", "--snapshot", "--replay", "--window", "--headless",
                            "--unpaced"}) {
        EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
    }
    EXPECT_TRUE(help.err.empty());
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--size", "640"}, {"--frames", "0"}, {"--seconds", "-1"}, {"--bogus"}, {"extra"}, {"--snapshot"}}) {
        std::vector<std::string> argv = {KZ_HOST};
        argv.insert(argv.end(), args.begin(), args.end());
        const Outcome r = spawn(argv, {});
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find("Try 'kz_host --help'"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    const Outcome missing = spawn({KZ_HOST, "--replay", scratch("no-such-folder").string()}, {});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no-such-folder"), std::string::npos) << missing.err;
}

TEST(Host, StartsWithoutKinectAndSnapshotsTheFirstFrame) {
    const fs::path png = scratch("host-first.png");
    const Outcome r = spawn({KZ_HOST, "--frames", "1", "--snapshot", png.string()}, noKinect());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.seconds, 10.0);
    EXPECT_EQ(r.countErr("ofxKinect: Did not find a device"), 1) << r.err;
    expectSameFrame(readPng(png), noKinectReference(640, 480, 640, 480, firstLine()), "host snapshot");
}

TEST(Host, ReplaySnapshotShowsTheCountersAndTheMask) {
    const std::string dir = recording("bands", 40, 33);
    const fs::path png = scratch("host-bands.png");
    const Outcome r = spawn({KZ_HOST, "--replay", dir, "--frames", "20", "--size", "640x480", "--snapshot", png.string()},
                        {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.seconds, 10.0);
    const Frame f = readPng(png);
    ASSERT_EQ(f.width(), 640);
    ASSERT_EQ(f.height(), 480);

    expectBandsFrame(f, "host snapshot");
}

// ---- what the library exports -------------------------------------------------

// The Java side needs JNI_OnLoad, the native methods of OFAndroid and main;
// nothing else of the library is anyone's to bind to.
TEST(Library, ExportsOnlyTheJavaSidesEntries) {
    const Outcome r = spawn({KZ_NM, "-D", "--defined-only", KZ_APP_LIBRARY}, {});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    for (const std::string& line : kztest::linesOf(r.out)) {
        const std::vector<std::string> w = words(line);
        ASSERT_FALSE(w.empty());
        names.insert(w.back());
    }
    EXPECT_EQ(names.count("JNI_OnLoad"), 1u);
    EXPECT_EQ(names.count("main"), 1u);
    EXPECT_EQ(names.count("Java_cc_openframeworks_OFAndroid_init"), 1u);
    for (const std::string& name : names) {
        const bool entry = name.rfind("Java_cc_openframeworks_OFAndroid_", 0) == 0;
        EXPECT_TRUE(entry || name == "JNI_OnLoad" || name == "main") << name;
    }
}

// ---- a real JVM ---------------------------------------------------------------

TEST(Jvm, LoadsTheLibraryAndResolvesEveryEntry) {
    const Outcome r = spawn({KZ_JAVA, "-Xshare:auto", "-cp", KZ_JAVA_CLASSES, "cc.openframeworks.OFAndroid",
                         KZ_APP_LIBRARY},
                        noKinect(), 60);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("all entries resolved"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.err.find("UnsatisfiedLinkError"), std::string::npos) << r.err;
    EXPECT_EQ(r.countErr("ofxKinect: Did not find a device"), 1) << r.err;
}

}  // namespace
