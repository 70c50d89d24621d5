// kz_host at the edges a new user meets: recordings that the replay library
// would trust to a crash, signals at any moment, and snapshot writes that fail.
// Recordings are made here, byte by byte, by a small generator.
#include "kz_test_process.h"
#include "kz_test_scratch.h"
#include "recording.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kztest::Outcome;

const std::string depthHeader = "P5 640 480 65535\n";
const std::string videoHeader = "P6 640 480 255\n";
constexpr size_t depthBytes = 640 * 480 * 2;
constexpr size_t videoBytes = 640 * 480 * 3;

std::string frame(const std::string& header, size_t dataBytes) { return header + std::string(dataBytes, '\0'); }
std::string depthFrame() { return frame(depthHeader, depthBytes); }

// Files of this test process, kept when a test failed.
fs::path scratch(const std::string& name) { return kztest::processScratch(name); }

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << p;
}

// A recording: INDEX.txt as given, and each file with its bytes (none: the
// entry stays without a file).
fs::path makeRecording(const std::string& name, const std::string& index,
                       const std::map<std::string, std::optional<std::string>>& files) {
    const fs::path dir = scratch(name);
    fs::create_directories(dir);
    writeFile(dir / "INDEX.txt", index);
    for (const auto& [file, bytes] : files) {
        if (bytes) {
            writeFile(dir / file, *bytes);
        }
    }
    return dir;
}

Outcome runHost(const std::vector<std::string>& args, double timeout = 60,
                const std::vector<kztest::TimedSignal>& signals = {},
                const std::map<std::string, std::string>& env = {}) {
    static int serial = 0;
    ++serial;
    std::vector<std::string> argv = {KZ_HOST};
    argv.insert(argv.end(), args.begin(), args.end());
    return kztest::spawn(argv, env, scratch("out" + std::to_string(serial)), scratch("err" + std::to_string(serial)),
                         timeout, signals);
}

std::vector<std::string> folderContents(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isPng(const fs::path& p) { return kztest::readFile(p).compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

// ---- damaged recordings ---------------------------------------------------------

struct Damage {
    const char* name;
    std::string index;
    std::map<std::string, std::optional<std::string>> files;
    std::string message;  // what the host says, after the folder
};

TEST(Host, RefusesADamagedRecordingBeforeStartingAnything) {
    const std::string d0 = "d-1000.000000-0.pgm";
    const std::string d1 = "d-1000.033000-1.pgm";
    const std::string two = d0 + "\n" + d1 + "\n";
    const std::vector<Damage> cases = {
        {"missing", two, {{d0, depthFrame()}, {d1, std::nullopt}}, d1 + ": No such file or directory"},
        {"truncated", two, {{d0, depthFrame()}, {d1, frame(depthHeader, 1000)}}, d1 + ": 1,000 of 614,400 data bytes"},
        {"header-only", two, {{d0, depthHeader}, {d1, depthFrame()}}, d0 + ": 0 of 614,400 data bytes"},
        {"wrong-header", two, {{d0, frame("P5 320 240 65535\n", 320 * 240 * 2)}, {d1, depthFrame()}},
         d0 + ": header 'P5 320 240 65535', expected 'P5 640 480 65535' and a line end (LF)"},
        {"8-bit", two, {{d0, depthFrame()}, {d1, frame("P5 640 480 255\n", 640 * 480)}},
         d1 + ": header 'P5 640 480 255', expected 'P5 640 480 65535' and a line end (LF)"},
        {"space-after-header", two, {{d0, depthFrame()}, {d1, frame("P5 640 480 65535 ", depthBytes)}},
         d1 + ": header 'P5 640 480 65535 ', expected 'P5 640 480 65535' and a line end (LF)"},
        {"oversized", two, {{d0, depthFrame()}, {d1, frame(depthHeader, depthBytes + 1)}},
         d1 + ": 614,401 data bytes, more than a frame's 614,400"},
        {"0-byte", two, {{d0, ""}, {d1, depthFrame()}}, d0 + ": empty file"},
        {"empty-index", "", {}, "INDEX.txt lists no depth frames"},
        {"only-video", "r-1000.0-0.ppm\n", {{"r-1000.0-0.ppm", frame(videoHeader, videoBytes)}},
         "INDEX.txt lists no depth frames"},
        {"crlf-index", d0 + "\r\n" + d1 + "\r\n", {{d0, depthFrame()}, {d1, depthFrame()}},
         "INDEX.txt:1: CRLF line end; the replay library reads the CR as part of the file name"},
        // The replay library plays r- entries through the video callback and
        // opens every other entry too, whatever its prefix.
        {"short-video", d0 + "\nr-1000.01-0.ppm\n", {{d0, depthFrame()}, {"r-1000.01-0.ppm", frame(videoHeader, 5)}},
         "r-1000.01-0.ppm: 5 of 921,600 data bytes"},
        {"empty-other", d0 + "\nx-1000.01-0.bin\n", {{d0, depthFrame()}, {"x-1000.01-0.bin", std::string()}},
         "x-1000.01-0.bin: empty file"},
        {"missing-accel", d0 + "\na-1000.01-0.dump\n", {{d0, depthFrame()}}, "a-1000.01-0.dump: No such file or directory"},
        {"no-time", "d-x.pgm\n", {{"d-x.pgm", depthFrame()}},
         "INDEX.txt:1: 'd-x.pgm' has no entry time (expected names like d-TIME-N.pgm)"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = makeRecording(c.name, c.index, c.files);
        const std::vector<std::string> before = folderContents(dir);
        const Outcome r = runHost({"--replay", dir.string(), "--frames", "5", "--snapshot", (dir / "x.png").string()});
        EXPECT_EQ(r.status, 1) << r.err;
        // One line, the folder and the file named: nothing was started that
        // could have logged, and no snapshot was begun.
        const std::string expected = "kz_host: " + dir.string() + "/" + c.message;
        EXPECT_EQ(r.err.compare(0, expected.size(), expected), 0) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(folderContents(dir), before);
    }
}

// What the replay library plays, the check lets through: empty lines, entries
// of other kinds with any content that is not empty, a file name with a space,
// no last line end; and a long gap is only a warning. The host then plays it to the end.
TEST(RecordingCheck, AcceptsWhatTheReplayLibraryPlays) {
    const std::string index =
        "d-1000.000000-0.pgm\n\na-1000.010000-0.dump\nr-1000.020000-0.ppm\nx-1000.030000-0.bin\nd-1000.033-1 copy.pgm";
    const fs::path dir = makeRecording("playable", index,
                                       {{"d-1000.000000-0.pgm", depthFrame()},
                                        {"a-1000.010000-0.dump", std::string("junk")},
                                        {"r-1000.020000-0.ppm", frame(videoHeader, videoBytes)},
                                        {"x-1000.030000-0.bin", std::string("x")},
                                        {"d-1000.033-1 copy.pgm", depthFrame()}});
    const kzhost::RecordingCheck check = kzhost::checkRecording(dir.string());
    EXPECT_EQ(check.problem, "");
    EXPECT_EQ(check.depthFrames, 2);
    EXPECT_TRUE(check.warnings.empty());
    // 30 frames at 60 Hz: long after the last entry.
    const Outcome r = runHost({"--replay", dir.string(), "--frames", "30"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;

    const fs::path gap = makeRecording("gap", "d-1000.0-0.pgm\nd-1005.5-1.pgm\nd-1010.0-2.pgm\n",
                                       {{"d-1000.0-0.pgm", depthFrame()},
                                        {"d-1005.5-1.pgm", depthFrame()},
                                        {"d-1010.0-2.pgm", depthFrame()}});
    const kzhost::RecordingCheck gapped = kzhost::checkRecording(gap.string());
    EXPECT_EQ(gapped.problem, "");
    ASSERT_EQ(gapped.warnings.size(), 1u);
    EXPECT_NE(gapped.warnings[0].find("d-1005.5-1.pgm comes 5.5 s after"), std::string::npos) << gapped.warnings[0];
}

// ---- signals ----------------------------------------------------------------

struct SignalCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<kztest::TimedSignal> signals;
    int status;
};

// The host is started and in its loop well before 3 s, also under the
// sanitizers; each case must end within a second of its last signal.
TEST(Host, EndsPromptlyOnSignalsAndKeepsTheSnapshot) {
    const fs::path slow = makeRecording("slow", "d-1000.0-0.pgm\nd-1000.1-1.pgm\n",
                                        {{"d-1000.0-0.pgm", depthFrame()}, {"d-1000.1-1.pgm", depthFrame()}});
    // The replay library sleeps 30 s before the second frame: the exit
    // entry's wait for the sensor lasts that long.
    const fs::path gap = makeRecording("long-gap", "d-1000.0-0.pgm\nd-1030.0-1.pgm\n",
                                       {{"d-1000.0-0.pgm", depthFrame()}, {"d-1030.0-1.pgm", depthFrame()}});
    const std::vector<SignalCase> cases = {
        {"SIGINT at a slow rate", {"--replay", slow.string(), "--rate", "0.001"}, {{3.0, SIGINT}}, 0},
        {"SIGTERM at a slow rate", {"--replay", slow.string(), "--rate", "0.001"}, {{3.0, SIGTERM}}, 0},
        {"two signals in a long gap", {"--replay", gap.string()}, {{3.0, SIGINT}, {3.5, SIGINT}}, 128 + SIGINT},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path png = scratch(std::string(c.name) + ".png");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--snapshot", png.string()});
        // ThreadSanitizer sleeps a second at process exit by default; the
        // host's own time to end is what is measured here.
        const char* tsan = std::getenv("TSAN_OPTIONS");
        const std::string tsanOptions = std::string(tsan != nullptr ? tsan : "") + ":atexit_sleep_ms=0";
        const Outcome r = runHost(args, 20, c.signals, {{"TSAN_OPTIONS", tsanOptions}});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_LT(r.seconds, c.signals.back().seconds + 1.0) << r.err;
        EXPECT_TRUE(isPng(png)) << r.err;
        EXPECT_NE(r.err.find("kz_host: wrote " + png.string()), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("without waiting for the sensor") != std::string::npos, c.status != 0) << r.err;
    }
}

// ---- options ----------------------------------------------------------------

// Empty file names and numbers out of range are usage errors that give the
// range; a size above what GL draws (GL_MAX_VIEWPORT_DIMS, 16384 on Mesa's
// llvmpipe) is found once the context exists.
TEST(Host, RefusesEmptyNamesAndNumbersOutOfRange) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--snapshot", ""}, 2, "option '--snapshot' needs a non-empty value"},
        {{"--replay="}, 2, "option '--replay' needs a non-empty value"},
        {{"-l", ""}, 2, "option '--library' needs a non-empty value"},
        {{"--frames", "99999999999999999999"}, 2,
         "number of frames '99999999999999999999' out of range (1 to 9223372036854775807)"},
        {{"--size", "40000x10"}, 2, "surface size '40000x10' out of range (each side 1 to 32767)"},
        {{"--rate", "1e999"}, 2, "frame rate '1e999' out of range (more than 0, less than 1e9)"},
        {{"--size", "20000x100", "--frames", "1"}, 1,
         "surface size 20000x100 is above this GL's limit of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Outcome r = runHost(c.args, 20);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.rfind("kz_host: " + c.message, 0), 0u) << r.err;
    }
}

// ---- snapshots --------------------------------------------------------------

// A snapshot that cannot be written keeps the file that was there, byte for
// byte, says why, and leaves no temporary file behind. The write is made to
// fail by a file size limit (RLIMIT_FSIZE, which the host meets as EFBIG).
TEST(Host, AFailedSnapshotKeepsTheEarlierFile) {
    const fs::path rec = makeRecording("snap", "d-1000.0-0.pgm\n", {{"d-1000.0-0.pgm", depthFrame()}});
    const fs::path dir = scratch("snapshots");
    fs::create_directories(dir);
    const fs::path png = dir / "last.png";
    const std::string earlier = "the earlier snapshot, kept as it is";
    writeFile(png, earlier);

    const Outcome limited = kztest::spawn(
        {"/bin/sh", "-c", "ulimit -f 2 && exec \"$0\" \"$@\"", KZ_HOST, "--replay", rec.string(), "--frames", "3",
         "--snapshot", png.string()},
        {}, scratch("limited.out"), scratch("limited.err"), 60);
    EXPECT_EQ(limited.status, 1) << limited.err;
    EXPECT_NE(limited.err.find(png.string() + ": "), std::string::npos) << limited.err;
    EXPECT_NE(limited.err.find("File too large"), std::string::npos) << limited.err;
    EXPECT_EQ(kztest::readFile(png), earlier);
    EXPECT_EQ(folderContents(dir), std::vector<std::string>{"last.png"});

    // A folder that does not exist is found before the first frame.
    const fs::path nowhere = scratch("no-such-folder") / "last.png";
    const Outcome missing = runHost({"--replay", rec.string(), "--frames", "3", "--snapshot", nowhere.string()});
    EXPECT_EQ(missing.status, 1) << missing.err;
    EXPECT_EQ(missing.err,
              "kz_host: " + nowhere.string() + ": cannot write a file beside it: No such file or directory\n");

    // Without the limit the same run replaces the file.
    const Outcome r = runHost({"--replay", rec.string(), "--frames", "3", "--snapshot", png.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(isPng(png));
    EXPECT_EQ(folderContents(dir), std::vector<std::string>{"last.png"});
}

// ---- the sensor library ends the process -----------------------------------------

// The sensor library may call exit() on its own thread while the render loop
// draws (the stand-in does so inside its event call, as the replay library
// does on a file that went missing). The host's own exit work must leave the
// surface to the loop: the process ends with the library's status and
// message, not a crash, and at once. Unpaced the loop is drawing when it
// comes, paced it may be waiting; a few runs, since the moment falls
// differently each time.
TEST(Host, SensorLibraryExitEndsWithItsStatusNotACrash) {
    const std::map<std::string, std::string> env = {{"LD_LIBRARY_PATH", KZ_FAKE_FREENECT_DIR},
                                                    {"KZ_FAKE_FREENECT", "exit-mid-stream"},
                                                    {"KZ_FAKE_FREENECT_EXIT_MS", "50"}};
    for (int run = 0; run < 6; ++run) {
        const std::string pace = run % 2 == 0 ? "--unpaced" : "--rate=30";
        const Outcome r = runHost({pace, "--seconds", "20"}, 10, {}, env);
        EXPECT_EQ(r.status, 1) << pace << ", run " << run << ":\n" << r.err;
        EXPECT_EQ(r.countErr("kz-fake-freenect: exiting inside the event call\n"), 1) << r.err;
        for (const char* report : {"terminate called", "Sanitizer", "runtime error"}) {
            EXPECT_EQ(r.countErr(report), 0) << r.err;
        }
    }
}

}  // namespace
