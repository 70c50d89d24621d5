#include "scenes.h"

#include "ofxKinect.h"

namespace bench {

namespace {

constexpr uint16_t noReading = 2047;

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
uint16_t mixedPixel(int x, int y, Noise& n) {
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
    // The back wall, slightly turned.
    if (n.chance(4)) {
        return noReading;  // speckle dropouts
    }
    return clampRaw(960 + x / 32 + n.around(3));
}

}  // namespace

const char* sceneName(Scene s) {
    switch (s) {
        case Scene::mixed:
            return "mixed";
        case Scene::allNear:
            return "all_near";
        case Scene::noneNear:
            return "none_near";
    }
    return "?";
}

std::vector<uint16_t> rawFrame(Scene s, unsigned variant) {
    std::vector<uint16_t> raw(pixels);
    Noise n{0x9e3779b9u ^ (variant * 2654435761u) ^ static_cast<uint32_t>(s)};
    n.next();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint16_t r = 0;
            switch (s) {
                case Scene::mixed:
                    r = mixedPixel(x, y, n);
                    break;
                case Scene::allNear:
                    r = n.chance(10) ? noReading : clampRaw(560 + x / 8 + n.around(4));
                    break;
                case Scene::noneNear:
                    r = clampRaw(850 + x / 4 + n.around(4));
                    break;
            }
            raw[y * width + x] = r;
        }
    }
    return raw;
}

Images convert(const std::vector<uint16_t>& raw) {
    Images im{std::vector<float>(raw.size()), std::vector<unsigned char>(raw.size())};
    for (size_t i = 0; i < raw.size(); ++i) {
        im.distance[i] = ofxKinect::rawToCentimeters(raw[i]);
        im.depth[i] = ofxKinect::rawToDepthByte(raw[i]);
    }
    return im;
}

}  // namespace bench
