// make-recording: writes a depth recording that Debian's fakenect replays.
//
//   make-recording --out DIR [--scene NAME] [--frames N] [--interval-ms MS]
//                  [--entries N]
//
// Scenes: demo, far, none, bands, person, near, room (data/scenes.h). Defaults:
// scene demo, 90 frames, 33 ms apart (about 3 s at 30 frames a second), one
// index entry per frame; more entries replay the frames in turn, for a longer
// run. The output depends only on the options.
#include "scenes.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage(const char* why) {
    if (why != nullptr) {
        std::fprintf(stderr, "make-recording: %s\n", why);
    }
    std::fprintf(stderr,
                 "usage: make-recording --out DIR [--scene demo|far|none|bands|person|near|room] [--frames N]\n"
                 "                      [--interval-ms MS] [--entries N]\n");
    return 2;
}

bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::string scene = "demo";
    double frames = 90;
    double intervalMs = 33;
    double entries = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage(nullptr);
            return 0;
        }
        if (i + 1 >= argc) {
            return usage(("missing value for " + arg).c_str());
        }
        const char* value = argv[++i];
        if (arg == "--out") {
            out = value;
        } else if (arg == "--scene") {
            scene = value;
        } else if (arg == "--frames") {
            if (!parseNumber(value, frames) || frames < 1 || frames > 1e6 || frames != static_cast<int>(frames)) {
                return usage("--frames needs a whole number from 1");
            }
        } else if (arg == "--interval-ms") {
            if (!parseNumber(value, intervalMs) || !(intervalMs >= 0) || intervalMs > 60000) {
                return usage("--interval-ms needs a number of milliseconds from 0");
            }
        } else if (arg == "--entries") {
            if (!parseNumber(value, entries) || entries < 1 || entries > 1e6 || entries != static_cast<int>(entries)) {
                return usage("--entries needs a whole number from 1");
            }
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }
    if (out.empty()) {
        return usage("--out is required");
    }
    if (!scenes::exists(scene)) {
        return usage(("unknown scene " + scene).c_str());
    }
    if (entries != 0 && entries < frames) {
        return usage("--entries needs at least as many entries as frames");
    }
    scenes::Recording recording;
    recording.scene = scene;
    recording.frames = static_cast<int>(frames);
    recording.intervalSeconds = intervalMs / 1000.0;
    recording.entries = static_cast<int>(entries);
    std::string error;
    if (!scenes::writeRecording(out, recording, error)) {
        std::fprintf(stderr, "make-recording: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
