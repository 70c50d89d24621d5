#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Deterministic depth scenes as the Kinect would report them: 640 x 480 raw
// 11-bit words, row-major, 2047 where the sensor has no reading.
namespace scenes {

constexpr int width = 640;
constexpr int height = 480;
constexpr uint16_t noReading = 2047;

using Frame = std::vector<uint16_t>;

// "demo"   an arm with a hand, about 70 cm away, crossing from the left band to
//          the right one over the frames, before a background 2 to 3 m away, with
//          the sensor's shadow of no reading beside it and sparse dropouts
// "far"    everything about 2.5 m away: no band counts a block
// "none"   no reading anywhere: every pixel is near, 48 blocks in every band
// "bands"  fixed blocks per band: L 48, D 7, U 20, R 2, with blocks of exactly
//          800 near pixels and readings at 755/756 that must not count
// "person" a person close up before a room, with sensor noise that differs
//          from frame to frame: some bands count, block edges near the vote
// "near"   everything within a metre, with noise and dropouts: every block
//          counts
// "room"   a room with nothing within a metre, with noise and no dropouts
// In every scene but "demo", pixel markerPixel (row 0) is frameMarker(frame
// index), a far reading that tells the frames apart.
constexpr int markerPixel = 200;
inline uint16_t frameMarker(int index) { return static_cast<uint16_t>(800 + index % 200); }

const std::vector<std::string>& names();
bool exists(const std::string& scene);

// Frame `index` of a recording of `count` frames.
Frame makeFrame(const std::string& scene, int index, int count);

// The raw reading whose distance under the sensor's tangent fit is nearest to
// cm (for 27..700 cm or so).
uint16_t rawForCentimeters(double cm);

// What writeRecording writes.
struct Recording {
    std::string scene = "demo";
    int frames = 90;                 // distinct frames of the scene, at least 1
    double intervalSeconds = 0.033;  // the recorded gap between two entries, 0 or more
    int entries = 0;                 // entries of the index; 0: one per frame. More
                                     // replay the frames in turn, as links to them
};

// Writes a recording that Debian's fakenect replays: dir/INDEX.txt listing one
// file per entry, "d-<seconds>-<entry>.pgm", each a one-line header
// "P5 640 480 65535" and the 640 x 480 words in little-endian order (the
// replay hands the bytes on as they are, not in PGM's big-endian order).
// Entry k is frame k % frames: a file for the first `frames` entries, then a
// symbolic link to one of them. The seconds advance by intervalSeconds per
// entry; the replay sleeps for that gap before each entry after the first,
// and stops after the last one. Creates dir if needed. On failure, returns
// false with a reason in error.
bool writeRecording(const std::string& dir, const Recording& recording, std::string& error);

}  // namespace scenes
