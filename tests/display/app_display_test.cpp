// testApp's frames as the render entry produces them (update, viewport,
// clear to the background, screen setup, draw), read back from a real GLES
// 1.1 context. No Kinect here: setup leaves the handle without a sensor and its
// Distance image all 0, and the tests write their own Distance images into it.

#include "display_model.h"
#include "ofGLResources.h"
#include "ofGraphics.h"
#include "testApp.h"

#include <GLES/gl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace display;

class AppDisplayTest : public gltest::GlTest {
protected:
    // A new surface and an app set up on it, as the platform starts.
    void start(int w, int h) {
        makeSurface(w, h);
        ofReloadGLResources();
        app = std::make_unique<testApp>();  // value-initialised: zero-filled, then constructed
        app->setup();
        ASSERT_NE(app->kinect.getDistancePixels(), nullptr);
    }

    void setDistance(const NearFn& near) { fillDistance(app->kinect.getDistancePixels(), near); }

    // What the render entry does around the app's draw.
    Frame render(bool withUpdate = true) {
        if (withUpdate) {
            app->update();
        }
        glViewport(0, 0, gl->width(), gl->height());
        const float* bg = ofBgColorPtr();
        glClearColor(bg[0], bg[1], bg[2], bg[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ofSetupScreen(gl->width(), gl->height());
        app->draw();
        return grab();
    }

    void TearDown() override {
        if (app) {
            app->exit();
            app.reset();  // releases the textures while the context is current
        }
        GlTest::TearDown();
    }

    std::unique_ptr<testApp> app;
};

using kztest::blocks;
using kztest::bottomRight;
using kztest::everything;
using kztest::topLeft;

const std::string firstLine = "L 48 / D 48 / U 48 / R 48 / dist[200] 0.000000 / fps: 0.000000";

// Distinct values round element 200 (row 0, column 200), far everywhere, so
// the line shows which element it read.
float aroundElement200(int x, int y) {
    const int i = y * imageW + x;
    switch (i) {
        case 199: return 199.25f;
        case 200: return 123.5f;
        case 201: return 201.75f;
        case 840: return 840.5f;  // row 1, column 200
        default: return 300.0f;
    }
}

// Every pixel near at a distance of six digits: with 48 in each band, the
// line's 68 characters.
float farBehind(int, int) { return -123456.0f; }

struct FrameCase {
    const char* name;
    int w, h;
    const NearFn* near;  // null: the all-zero Distance image that setup leaves
    std::string line;
    float (*distance)(int x, int y) = nullptr;  // instead of near, when set
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class AppFrameTest : public AppDisplayTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(AppFrameTest, MaskInYellowLineInLightBlueGreyBeyond) {
    const FrameCase& c = GetParam();
    start(c.w, c.h);
    NearFn near = c.near != nullptr ? *c.near : everything;
    if (c.distance != nullptr) {
        float* d = app->kinect.getDistancePixels();
        for (int y = 0; y < imageH; ++y) {
            for (int x = 0; x < imageW; ++x) {
                d[y * imageW + x] = c.distance(x, y);
            }
        }
        near = [&c](int x, int y) { return c.distance(x, y) < 100.0f; };
    } else if (c.near != nullptr) {
        setDistance(*c.near);
    }
    EXPECT_TRUE(matchesAppFrame(render(), near, c.line));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AppFrameTest,
    ::testing::Values(
        FrameCase{"FirstFrameLarger", 800, 600, nullptr, firstLine},
        // The line crosses from yellow (x < 320) to black.
        FrameCase{"TopLeftNearLarger", 800, 600, &topLeft,
                  "L 36 / D 36 / U 0 / R 0 / dist[200] 50.000000 / fps: 0.000000"},
        FrameCase{"BottomRightNearExact", 640, 480, &bottomRight,
                  "L 0 / D 0 / U 36 / R 36 / dist[200] 200.000000 / fps: 0.000000"},
        FrameCase{"BlocksLarger", 800, 600, &blocks,
                  "L 24 / D 24 / U 24 / R 24 / dist[200] 200.000000 / fps: 0.000000"},
        // Smaller surfaces clip at the right and bottom; nothing is scaled or moved.
        FrameCase{"TopLeftNearNarrow", 320, 480, &topLeft,
                  "L 36 / D 36 / U 0 / R 0 / dist[200] 50.000000 / fps: 0.000000"},
        FrameCase{"FirstFrameLow", 640, 270, nullptr, firstLine},
        FrameCase{"DistanceOfElement200", 640, 480, nullptr,
                  "L 0 / D 0 / U 0 / R 0 / dist[200] 123.500000 / fps: 0.000000", &aroundElement200},
        FrameCase{"LongestDistance", 640, 480, nullptr,
                  "L 48 / D 48 / U 48 / R 48 / dist[200] -123456.000000 / fps: 0.000000", &farBehind}),
    [](const ::testing::TestParamInfo<FrameCase>& p) { return std::string(p.param.name); });

TEST_F(AppDisplayTest, FirstLineSitsInRows264To274) {
    start(640, 480);
    const Frame f = render();
    ASSERT_TRUE(matchesAppFrame(f, everything, firstLine));
    // Which rows hold any glyph pixel, and in which cells row 274 does.
    bool rowLit[480] = {};
    int lastRowCells = 0, pCellHits = 0;
    const int pCell = static_cast<int>(firstLine.find('p'));
    for (int y = 255; y < 285; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (f.at(x, y) == lightBlue) {
                rowLit[y] = true;
                if (y == 274) {
                    ++lastRowCells;
                    pCellHits += (x - 10) / 8 == pCell ? 1 : 0;
                }
            }
        }
    }
    for (int y = 255; y < 285; ++y) {
        EXPECT_EQ(rowLit[y], y >= 264 && y <= 274) << "row " << y;
    }
    EXPECT_GT(lastRowCells, 0);
    EXPECT_EQ(pCellHits, lastRowCells) << "only the descender of p reaches row 274";
    // Capitals and digits: rows 264 to 272.
    for (const char c : std::string("LDUR0123456789")) {
        for (int row = 0; row < 14; ++row) {
            bool any = false;
            for (int col = 0; col < 8; ++col) {
                any = any || glyphLit(static_cast<unsigned char>(c), col, row);
            }
            EXPECT_EQ(any, row >= 2 && row <= 10) << c << " row " << 262 + row;
        }
    }
}

TEST_F(AppDisplayTest, CounterFrom9To10MovesLaterFieldsOneCellRight) {
    start(640, 480);
    // n near blocks of band L, from block row 7 down, well below the line.
    auto leftBlocks = [](int n) {
        return NearFn([n](int x, int y) {
            const int b = (y / 40 - 7) * 4 + x / 40;
            return x < 160 && y >= 280 && b < n;
        });
    };
    const std::string tail = " / D 0 / U 0 / R 0 / dist[200] 200.000000 / fps: 0.000000";
    setDistance(leftBlocks(9));
    const Frame nine = render();
    EXPECT_TRUE(matchesAppFrame(nine, leftBlocks(9), "L 9" + tail));
    setDistance(leftBlocks(10));
    const Frame ten = render();
    EXPECT_TRUE(matchesAppFrame(ten, leftBlocks(10), "L 10" + tail));

    // Everything after the counter, cell for cell, one cell (8 pixels) right.
    const int from = 10 + 8 * 3;
    const int to = 10 + 8 * static_cast<int>(("L 9" + tail).size());
    int moved = 0;
    for (int y = 262; y <= 275; ++y) {
        for (int x = from; x < to; ++x) {
            ASSERT_EQ(ten.at(x + 8, y), nine.at(x, y)) << "(" << x << ", " << y << ")";
            moved += nine.at(x, y) == lightBlue ? 1 : 0;
        }
    }
    EXPECT_GT(moved, 100);
}

TEST_F(AppDisplayTest, EachDrawShowsTheMaskOfTheLastUpdate) {
    start(800, 600);
    struct Step {
        const NearFn* near;
        std::string line;
    } steps[] = {
        {&topLeft, "L 36 / D 36 / U 0 / R 0 / dist[200] 50.000000 / fps: 0.000000"},
        {&bottomRight, "L 0 / D 0 / U 36 / R 36 / dist[200] 200.000000 / fps: 0.000000"},
        {&blocks, "L 24 / D 24 / U 24 / R 24 / dist[200] 200.000000 / fps: 0.000000"},
        {&topLeft, "L 36 / D 36 / U 0 / R 0 / dist[200] 50.000000 / fps: 0.000000"},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        setDistance(*steps[i].near);
        EXPECT_TRUE(matchesAppFrame(render(), *steps[i].near, steps[i].line)) << "update " << i;
        // A draw without an update keeps the last upload, even with the mask's
        // pixels changed behind its back.
        unsigned char* mask = app->nearMask.getPixels();
        for (int p = 0; p < imageW * imageH; ++p) {
            mask[p] = static_cast<unsigned char>(255 - mask[p]);
        }
        EXPECT_TRUE(matchesAppFrame(render(false), *steps[i].near, steps[i].line)) << "redraw " << i;
    }
}

TEST_F(AppDisplayTest, ExitLeavesTheCountersAndTheMaskAsTheLastUpdateLeftThem) {
    start(640, 480);
    setDistance(topLeft);
    render();
    const int counts[4] = {app->leftCount, app->downCount, app->upCount, app->rightCount};
    ASSERT_EQ(counts[0], 36);
    const unsigned char* before = app->nearMask.getPixels();
    const std::vector<unsigned char> mask(before, before + imageW * imageH);
    app->exit();
    EXPECT_EQ(app->leftCount, counts[0]);
    EXPECT_EQ(app->downCount, counts[1]);
    EXPECT_EQ(app->upCount, counts[2]);
    EXPECT_EQ(app->rightCount, counts[3]);
    const unsigned char* after = app->nearMask.getPixels();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(std::equal(mask.begin(), mask.end(), after));
}

}  // namespace
