// The generated scenes give the band counts they are made for, and the
// recordings hold them as the replay reads them.
#include "kz_test_scratch.h"
#include "kz_test_text.h"
#include "ofxKinect.h"
#include "scenes.h"
#include "zones.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Converts a frame as the handle does and counts the bands at 0, 160, 320 and 480, in that order.
// convertFrame fills both images, so it needs the depth buffer even though the bytes are dropped
// here.
std::array<int, 4> bandCounts(const scenes::Frame& raw) {
    std::vector<float> d(raw.size());
    std::vector<unsigned char> depth(raw.size());
    ofxKinect::convertFrame(raw.data(), d.data(), depth.data());
    return {zones::countBand(d.data(), 0), zones::countBand(d.data(), 160), zones::countBand(d.data(), 320),
            zones::countBand(d.data(), 480)};
}

TEST(Scenes, FixedScenesGiveTheirCounts) {
    // "none" and "near" expect the same four counts, so a frame without readings counts like one
    // with something close in every band.
    const struct {
        const char* scene;
        std::array<int, 4> counts;
    } cases[] = {{"far", {0, 0, 0, 0}},        {"none", {48, 48, 48, 48}}, {"bands", {48, 7, 20, 2}},
                 {"person", {10, 34, 5, 4}},  {"near", {48, 48, 48, 48}}, {"room", {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        // The first and the last of five frames, so the counts must not depend on the index; the
        // marker reads 800 and then 804.
        for (int i : {0, 4}) {
            const scenes::Frame f = scenes::makeFrame(c.scene, i, 5);
            // This has to stop the test before bandCounts runs: convertFrame is given pointers
            // without a length.
            ASSERT_EQ(f.size(), 640u * 480u) << c.scene;
            EXPECT_EQ(bandCounts(f), c.counts) << c.scene << " frame " << i;
            EXPECT_EQ(f[scenes::markerPixel], 800 + i) << c.scene;  // a far reading that tells frames apart
        }
    }
}

TEST(Scenes, NoisyScenesDifferBeyondTheMarker) {
    for (const char* scene : {"person", "near", "room"}) {
        scenes::Frame a = scenes::makeFrame(scene, 0, 5);
        scenes::Frame b = scenes::makeFrame(scene, 1, 5);
        // With the marker made equal, a difference that remains must come from the other pixels.
        // Without this line two frames with identical noise would still compare as different.
        a[scenes::markerPixel] = b[scenes::markerPixel];
        EXPECT_NE(a, b) << scene;
    }
}

TEST(Scenes, DemoCrossesFromLeftToRight) {
    const int n = 30;
    const std::array<int, 4> first = bandCounts(scenes::makeFrame("demo", 0, n));
    const std::array<int, 4> last = bandCounts(scenes::makeFrame("demo", n - 1, n));
    EXPECT_GT(first[0], 0);
    EXPECT_EQ(first[3], 0);
    EXPECT_EQ(last[0], 0);
    EXPECT_GT(last[3], 0);
    // Every band sees the object at some point.
    std::array<int, 4> seen{};
    // The counts are summed over the whole crossing, since the object need not be in all bands in
    // any one frame.
    for (int i = 0; i < n; ++i) {
        const std::array<int, 4> c = bandCounts(scenes::makeFrame("demo", i, n));
        for (int b = 0; b < 4; ++b) {
            seen[b] += c[b];
        }
    }
    for (int b = 0; b < 4; ++b) {
        EXPECT_GT(seen[b], 0) << "band " << b;
    }

    // All three kinds of reading: near object, far background, shadow.
    const scenes::Frame f = scenes::makeFrame("demo", n / 2, n);
    int nearCount = 0, farCount = 0, none = 0;
    for (uint16_t raw : f) {
        const float cm = ofxKinect::rawToCentimeters(raw);
        none += raw == scenes::noReading ? 1 : 0;
        // A distance of 0 cm is below 100 as well, so the raw word is tested too; otherwise a
        // pixel without a reading could be counted both here and in none.
        nearCount += raw != scenes::noReading && cm < 100.0f ? 1 : 0;
        farCount += cm >= 190.0f && cm <= 310.0f ? 1 : 0;
    }
    EXPECT_GT(nearCount, 20000);
    EXPECT_GT(farCount, 200000);
    EXPECT_GT(none, 3000);
    // The three kinds must cover the frame: a pixel between 100 and 190 cm, or beyond 310 cm,
    // belongs to none of them and makes the sum fall short.
    EXPECT_EQ(nearCount + farCount + none, 640 * 480);
}

// A folder of its own for each test.
class Recordings : public ::testing::Test {
protected:
    std::vector<std::string> index() const { return kztest::fileLines(dir / "INDEX.txt"); }

    // The file of an entry as the replay reads it: a header, then the words
    // in little-endian order.
    scenes::Frame readEntry(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::string header;
        // getline also takes the newline, which leaves the stream at the first pixel byte.
        std::getline(in, header);
        // An ASSERT cannot be used in a function that returns a value, so a wrong header is
        // recorded and reading goes on.
        EXPECT_EQ(header, "P5 640 480 65535") << name;
        // Stream buffer iterators pass every byte through; formatted extraction would skip bytes
        // that happen to be whitespace.
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        scenes::Frame f(bytes.size() / 2);
        for (size_t i = 0; i < f.size(); ++i) {
            // Low byte first: 0x20 followed by 0x03 gives 0x0320, which is 800.
            f[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        }
        return f;
    }

    kztest::ScratchDir scratch;
    // Initialised from scratch, so it must stay declared after it: members are initialised in
    // order of declaration.
    const fs::path dir{scratch.path()};
};

TEST_F(Recordings, MoreEntriesThanFramesReplayTheFramesInTurn) {
    scenes::Recording r;
    r.scene = "far";
    r.frames = 3;
    r.intervalSeconds = 0.25;
    r.entries = 7;
    std::string error;
    ASSERT_TRUE(scenes::writeRecording(dir.string(), r, error)) << error;
    const std::vector<std::string> lines = index();
    ASSERT_EQ(lines.size(), 7u);
    // With three frames the entries 0 to 6 show frames 0, 1, 2, 0, 1, 2, 0. Their times start at
    // 1000 and step by 0.25, which is exact in binary, so entry 6 is at 1001.5.
    for (int k = 0; k < 7; ++k) {
        double seconds = 0;
        unsigned entry = 0;
        ASSERT_EQ(std::sscanf(lines[k].c_str(), "d-%lf-%u.pgm", &seconds, &entry), 2) << lines[k];
        EXPECT_DOUBLE_EQ(seconds, 1000.0 + 0.25 * k) << lines[k];
        EXPECT_EQ(entry, static_cast<unsigned>(k));
        // A file for each frame, links for the rest.
        EXPECT_EQ(fs::is_symlink(dir / lines[k]), k >= 3) << lines[k];
        EXPECT_EQ(readEntry(lines[k]), scenes::makeFrame("far", k % 3, 3)) << lines[k];
    }
}

TEST_F(Recordings, RewritingAFolderReplacesItsLinks) {
    // The first recording leaves links where the second has frames of its own.
    scenes::Recording r;
    r.scene = "room";
    r.frames = 2;
    r.entries = 4;
    std::string error;
    ASSERT_TRUE(scenes::writeRecording(dir.string(), r, error)) << error;
    // Entries 2 and 3 are links by now. Writing through them would change the files they point to,
    // so the content is compared below as well as the file type.
    r.frames = 4;
    ASSERT_TRUE(scenes::writeRecording(dir.string(), r, error)) << error;
    const std::vector<std::string> lines = index();
    ASSERT_EQ(lines.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(fs::is_symlink(dir / lines[k])) << lines[k];
        EXPECT_EQ(readEntry(lines[k]), scenes::makeFrame("room", k, 4)) << lines[k];
    }
}

TEST_F(Recordings, RefusesWhatCannotBeReplayed) {
    // In turn: an unknown scene, no frames, fewer entries than frames, and a negative interval.
    const struct {
        const char* scene;
        int frames;
        int entries;
        double interval;
    } cases[] = {{"nothing", 2, 0, 0.01}, {"far", 0, 0, 0.01}, {"far", 3, 2, 0.01}, {"far", 2, 0, -0.01}};
    for (const auto& c : cases) {
        scenes::Recording r;
        r.scene = c.scene;
        r.frames = c.frames;
        r.entries = c.entries;
        r.intervalSeconds = c.interval;
        std::string error;
        EXPECT_FALSE(scenes::writeRecording(dir.string(), r, error)) << c.scene << " " << c.frames << " " << c.entries;
        EXPECT_FALSE(error.empty());
        // The refusal must come before the index is written. The rows share one folder, so an
        // index left by one would fail the later ones too.
        EXPECT_FALSE(fs::exists(dir / "INDEX.txt"));
    }
}

}  // namespace
