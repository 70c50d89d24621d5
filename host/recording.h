#pragma once

#include <string>
#include <vector>

namespace kzhost {

// What checkRecording found.
struct RecordingCheck {
    std::string problem;                // empty: the recording can be played
    std::vector<std::string> warnings;  // things that play but may surprise
    int depthFrames = 0;                // depth entries in INDEX.txt
};

// Checks a fakenect-record folder before the replay library sees it. That
// library trusts its files: it ends the process when an entry cannot be
// opened, hands the depth and video callbacks buffers sized by the file, and
// sleeps for the time between the entries' names. So, as it reads INDEX.txt
// (LF line ends; a CR stays part of the name; empty lines are skipped; every
// other line names a file it opens, whatever its prefix, and paces by its
// time), each entry must be a regular readable file named P-TIME-..., where
// depth (d-) files are exactly a 640 x 480 16-bit PGM and video (r-) files
// exactly a 640 x 480 RGB PPM, each with its header line ended by an LF, and
// there must be at least one depth frame.
// The problem names the file and what is wrong with it.
RecordingCheck checkRecording(const std::string& dir);

// Gaps between entry times longer than this get a warning: the replay
// library sleeps through them, and a stop has to wait for that sleep.
constexpr double longGapSeconds = 5.0;

}  // namespace kzhost
