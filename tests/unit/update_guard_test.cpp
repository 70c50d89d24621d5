// update() with a Mask image that setup did not allocate: the Depth image copy
// is refused with its message, the bands still count, and the mask pass never
// writes past the image or reads past the Distance image. No GL and no sensor:
// textures are off, and the Kinect handle is inited but never opened.
#include "kz_test_log.h"
#include "testApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct MaskCase {
    const char* name;
    int width, height;  // 0 x 0: not allocated
};

class UpdateWithForeignMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(UpdateWithForeignMask, RefusesTheCopyAndStillCounts) {
    const MaskCase& c = GetParam();
    std::unique_ptr<testApp> app(new testApp());
    app->kinect.init(false, false, false);  // Distance image all 0: every pixel near
    app->nearMask.setUseTexture(false);
    if (c.width > 0) {
        app->nearMask.allocate(c.width, c.height);
    }
    kztest::StderrCapture log;
    log.start();
    app->update();
    const std::string text = log.stop();
    EXPECT_EQ(kztest::countOfLines(text, 'E', "in setFromPixels, size mismatch"), 1) << text;
    EXPECT_EQ(app->leftCount, 48);
    EXPECT_EQ(app->downCount, 48);
    EXPECT_EQ(app->upCount, 48);
    EXPECT_EQ(app->rightCount, 48);
    if (c.width > 0) {
        const unsigned char* p = app->nearMask.getPixels();
        for (int i = 0; i < c.width * c.height; ++i) {
            ASSERT_EQ(p[i], 255) << "byte " << i;
        }
    }
    app->exit();
}

INSTANTIATE_TEST_SUITE_P(Sizes, UpdateWithForeignMask,
                         ::testing::Values(MaskCase{"not_allocated", 0, 0}, MaskCase{"smaller", 320, 240},
                                           MaskCase{"transposed", 480, 640},
                                           // the right width alone: a copy would overrun it
                                           MaskCase{"shorter", 640, 240}),
                         [](const ::testing::TestParamInfo<MaskCase>& p) { return std::string(p.param.name); });

}  // namespace
