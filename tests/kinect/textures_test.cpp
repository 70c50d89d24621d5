// The handle's textures in a real headless GLES 1.1 context, with Debian's
// fakenect replaying the "far" scene (every reading about 2.5 m away). The
// ctest entry sets LD_LIBRARY_PATH and FAKENECT_PATH.
#include "gl_test.h"
#include "kz_test_kinect.h"
#include "ofGraphics.h"
#include "ofxKinect.h"
#include "scenes.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace kinecttest;

namespace {

// Gives each test a 640 x 480 surface and a screen set up to the same size, before the test body
// creates any texture or draws.
class KinectTextures : public gltest::GlTest {
protected:
    void SetUp() override {
        makeSurface(640, 480);
        ofSetupScreen(640, 480);
    }
};

TEST_F(KinectTextures, EachNewFrameIsUploadedIntoTheDepthTexture) {
    // Stops at once if the loader bound another libfreenect, since the depth expected below holds
    // only for the replayed scene.
    ASSERT_NE(libraryOf("freenect_init").find("fakenect"), std::string::npos) << libraryOf("freenect_init");
    const int farByte = ofxKinect::rawToDepthByte(scenes::rawForCentimeters(250.0));
    // The surface is cleared to black before drawing, so with a tolerance of 2 a small expected
    // value could match a texture that drew nothing.
    ASSERT_GT(farByte, 50);

    ofxKinect k;
    k.init(false, true, true);
    k.setUseRGBCamera(false);
    ofTexture& depth = k.getDepthTextureReference();
    ASSERT_TRUE(depth.bAllocated());
    EXPECT_EQ(depth.getWidth(), 640);
    EXPECT_EQ(depth.getHeight(), 480);
    ASSERT_TRUE(k.open());
    // A non-zero distance shows that a depth frame has arrived; drawing earlier could show a
    // texture without sensor data.
    ASSERT_TRUE(updateUntil(k, [&] { return k.getDistancePixels()[1000] != 0.0f; }));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ofSetColor(255, 255, 255);
    depth.draw(0, 0, 640, 480);
    const gltest::Frame f = grab();
    // The scene has one depth throughout, so the centre and points near two opposite corners must
    // all show the same grey.
    for (const auto& p : {std::make_pair(320, 240), std::make_pair(20, 20), std::make_pair(600, 450)}) {
        const gltest::Rgb c = f.at(p.first, p.second);
        EXPECT_NEAR(c.r, farByte, 2) << "at " << p.first << ", " << p.second;
        EXPECT_EQ(c.r, c.g);
        EXPECT_EQ(c.r, c.b);
    }

    k.close();
    k.clear();
    // The reference still points into k, so it sees the texture released by clear.
    EXPECT_FALSE(depth.bAllocated());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
