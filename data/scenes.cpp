#include "scenes.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace scenes {

namespace {

constexpr int blockSize = 40;

uint16_t& at(Frame& f, int x, int y) { return f[static_cast<size_t>(y) * width + x]; }

// Fills block column c, block row r of the band starting at column bandX: the
// first `nearCount` pixels in row-major order get nearRaw(i), the rest farRaw.
template <class Near>
void fillBlock(Frame& f, int bandX, int c, int r, int nearCount, Near nearRaw, uint16_t farRaw) {
    int i = 0;
    for (int y = r * blockSize; y < (r + 1) * blockSize; ++y) {
        for (int x = bandX + c * blockSize; x < bandX + (c + 1) * blockSize; ++x, ++i) {
            at(f, x, y) = i < nearCount ? nearRaw(i) : farRaw;
        }
    }
}

Frame bandsFrame() {
    Frame f(static_cast<size_t>(width) * height, 0);
    // Not near, spread over the whole far range 756..1092.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            at(f, x, y) = static_cast<uint16_t>(756 + (x * 3 + y * 5) % 337);
        }
    }
    const auto nearLow = [](int i) { return static_cast<uint16_t>(i % 756); };         // 26.8..99.8 cm
    const auto negative = [](int i) { return static_cast<uint16_t>(1093 + i % 954); };  // 1093..2046
    const auto fixed = [](uint16_t v) { return [v](int) { return v; }; };

    // L: every block near.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 12; ++r) {
            fillBlock(f, 0, c, r, 1600, nearLow, 0);
        }
    }
    // D: seven blocks of 801 near pixels count; one of exactly 800 does not.
    for (int r = 2; r <= 8; ++r) {
        fillBlock(f, 160, 0, r, 801, fixed(700), 756);
    }
    fillBlock(f, 160, 1, 5, 800, fixed(755), 756);
    // U: twenty blocks of readings whose distance is negative.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 5; ++r) {
            fillBlock(f, 320, c, r, 1600, negative, 0);
        }
    }
    // R: two blocks of no reading count; 800 pixels at 755 and 800 at 756 do not.
    fillBlock(f, 480, 0, 0, 1600, fixed(noReading), 0);
    fillBlock(f, 480, 3, 11, 1600, fixed(noReading), 0);
    fillBlock(f, 480, 2, 6, 800, fixed(755), 756);
    return f;
}

// A small deterministic generator for the dropouts.
uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

Frame demoFrame(int index, int count) {
    Frame f(static_cast<size_t>(width) * height, 0);
    // Background: a wall about 3 m away at the top, the floor coming to about
    // 2 m at the bottom.
    const uint16_t top = rawForCentimeters(300.0);
    const uint16_t bottom = rawForCentimeters(200.0);
    for (int y = 0; y < height; ++y) {
        const uint16_t raw = static_cast<uint16_t>(top + (bottom - top) * y / (height - 1));
        for (int x = 0; x < width; ++x) {
            at(f, x, y) = raw;
        }
    }

    // The arm: a hand 110 x 100 px on a forearm 60 px wide reaching up from
    // the bottom edge, its centre moving from x = 60 to x = 580.
    const double t = count > 1 ? static_cast<double>(index) / (count - 1) : 0.5;
    const int cx = 60 + static_cast<int>(std::lround(t * 520.0));
    const int handTop = 140, handBottom = 240, handHalf = 55, armHalf = 30;
    const uint16_t handRaw = rawForCentimeters(68.0);
    const uint16_t armRaw = rawForCentimeters(75.0);
    const int shadow = 14;  // the projector sits beside the camera: no reading on one side
    for (int y = handTop; y < height; ++y) {
        const int half = y < handBottom ? handHalf : armHalf;
        const int x0 = cx - half, x1 = cx + half;
        for (int x = x0 - shadow; x < x0; ++x) {
            if (x >= 0 && x < width) {
                at(f, x, y) = noReading;
            }
        }
        for (int x = x0; x < x1; ++x) {
            if (x >= 0 && x < width) {
                // A little relief across the object.
                const int bump = ((x - cx) * (x - cx)) / 300;
                at(f, x, y) = static_cast<uint16_t>((y < handBottom ? handRaw : armRaw) + bump);
            }
        }
    }

    // Sparse dropouts, about one pixel in a hundred, different in every frame.
    uint32_t state = 12345u + static_cast<uint32_t>(index) * 7919u;
    for (int i = 0; i < width * height / 100; ++i) {
        f[nextRandom(state) % f.size()] = noReading;
    }
    return f;
}

// Sensor noise for the person, near and room scenes.
struct Noise {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // -k..k
    int around(int k) { return static_cast<int>(next() % static_cast<uint32_t>(2 * k + 1)) - k; }
    bool chance(uint32_t perMille) { return next() % 1000 < perMille; }
};

bool insideEllipse(int x, int y, int cx, int cy, int rx, int ry) {
    const double dx = static_cast<double>(x - cx) / rx;
    const double dy = static_cast<double>(y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

uint16_t clampRaw(int r) { return static_cast<uint16_t>(r < 0 ? 0 : r > 2046 ? 2046 : r); }

// Raw readings, with the distances they give: 600 ~ 67 cm, 700 ~ 85 cm,
// 755 ~ 99.8 cm (the last near one), 800 ~ 116 cm, 950 ~ 240 cm, 1000 ~ 370 cm.
uint16_t personPixel(int x, int y, Noise& n) {
    // Head and torso of a person at about 80 cm, left of centre, and an arm
    // reaching towards the right at about 70 cm.
    const bool head = insideEllipse(x, y, 200, 110, 45, 55);
    const bool torso = insideEllipse(x, y, 200, 330, 95, 170);
    const bool arm = y >= 215 && y < 250 && x >= 200 && x < 360;
    if (head || torso) {
        return clampRaw(690 + n.around(4));
    }
    if (arm) {
        return clampRaw(640 + n.around(4));
    }
    // The infrared shadow the person casts on the wall: a strip with no reading.
    if (insideEllipse(x - 12, y, 200, 330, 95, 170) || insideEllipse(x - 10, y, 200, 110, 45, 55)) {
        return noReading;
    }
    // A chair at the right, just beyond a metre.
    if (x >= 470 && x < 580 && y >= 260 && y < 430) {
        return clampRaw(790 + n.around(3));
    }
    // The floor in the lower rows, from about 90 cm at the bottom edge outwards.
    if (y >= 330) {
        return clampRaw(735 + (479 - y) + n.around(3));
    }
    // The back wall, slightly turned, with speckle dropouts.
    if (n.chance(4)) {
        return noReading;
    }
    return clampRaw(960 + x / 32 + n.around(3));
}

// The noise differs with the frame index, as between consecutive frames.
Frame noisyFrame(const std::string& scene, int index) {
    Frame f(static_cast<size_t>(width) * height, 0);
    const uint32_t kind = scene == "person" ? 0u : scene == "near" ? 1u : 2u;
    Noise n{0x9e3779b9u ^ (static_cast<uint32_t>(index) * 2654435761u) ^ kind};
    n.next();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint16_t r = 0;
            if (kind == 0) {
                r = personPixel(x, y, n);
            } else if (kind == 1) {
                r = n.chance(10) ? noReading : clampRaw(560 + x / 8 + n.around(4));
            } else {
                r = clampRaw(850 + x / 4 + n.around(4));
            }
            at(f, x, y) = r;
        }
    }
    return f;
}

bool makeDirectories(const std::string& dir, std::string& error) {
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            const std::string part = dir.substr(0, pos);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                error = "cannot create " + part + ": " + std::strerror(errno);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

const std::vector<std::string>& names() {
    static const std::vector<std::string> n = {"demo", "far", "none", "bands", "person", "near", "room"};
    return n;
}

bool exists(const std::string& scene) {
    for (const std::string& n : names()) {
        if (n == scene) {
            return true;
        }
    }
    return false;
}

uint16_t rawForCentimeters(double cm) {
    const double r = (std::atan((cm / 100.0 + 0.037) / 0.1236) - 1.1863) * 2842.5;
    return static_cast<uint16_t>(std::lround(r));
}

Frame makeFrame(const std::string& scene, int index, int count) {
    Frame f;
    if (scene == "demo") {
        return demoFrame(index, count);
    }
    if (scene == "far") {
        f.assign(static_cast<size_t>(width) * height, rawForCentimeters(250.0));
    } else if (scene == "none") {
        f.assign(static_cast<size_t>(width) * height, noReading);
    } else if (scene == "bands") {
        f = bandsFrame();
    } else if (scene == "person" || scene == "near" || scene == "room") {
        f = noisyFrame(scene, index);
    } else {
        return f;
    }
    f[markerPixel] = frameMarker(index);
    return f;
}

bool writeRecording(const std::string& dir, const Recording& recording, std::string& error) {
    if (!exists(recording.scene)) {
        error = "unknown scene " + recording.scene;
        return false;
    }
    const int frames = recording.frames;
    const int entries = recording.entries == 0 ? frames : recording.entries;
    if (frames < 1 || entries < frames || !(recording.intervalSeconds >= 0.0)) {
        error = "need at least one frame, no fewer entries than frames and an interval of 0 or more";
        return false;
    }
    if (!makeDirectories(dir, error)) {
        return false;
    }
    std::string index;
    std::vector<std::string> frameNames;
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 2);
    for (int k = 0; k < entries; ++k) {
        // The replay takes each entry's time from its name.
        char name[64];
        std::snprintf(name, sizeof name, "d-%f-%u.pgm", 1000.0 + k * recording.intervalSeconds,
                      static_cast<unsigned>(k));
        const std::string path = dir + "/" + name;
        index += name;
        index += '\n';
        // A link left by an earlier recording in dir would be written through.
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = "cannot replace " + path + ": " + std::strerror(errno);
            return false;
        }
        if (k >= frames) {
            const std::string& target = frameNames[static_cast<size_t>(k % frames)];
            if (symlink(target.c_str(), path.c_str()) != 0) {
                error = "cannot link " + path + ": " + std::strerror(errno);
                return false;
            }
            continue;
        }
        frameNames.push_back(name);
        const Frame f = makeFrame(recording.scene, k, frames);
        for (size_t p = 0; p < f.size(); ++p) {
            bytes[2 * p] = static_cast<unsigned char>(f[p] & 0xff);
            bytes[2 * p + 1] = static_cast<unsigned char>(f[p] >> 8);
        }
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        const bool ok = std::fputs("P5 640 480 65535\n", out) >= 0 &&
                        std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (std::fclose(out) != 0 || !ok) {
            error = "cannot write " + path;
            return false;
        }
    }
    const std::string indexPath = dir + "/INDEX.txt";
    std::FILE* out = std::fopen(indexPath.c_str(), "w");
    if (out == nullptr) {
        error = "cannot write " + indexPath + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fputs(index.c_str(), out) >= 0;
    if (std::fclose(out) != 0 || !ok) {
        error = "cannot write " + indexPath;
        return false;
    }
    return true;
}

}  // namespace scenes
