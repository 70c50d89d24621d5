#pragma once

#include "glcontext.h"
#include "kz_test_frames.h"

#include <gtest/gtest.h>

#include <memory>

namespace gltest {

// What grab() returns: the tests' one frame type.
using kztest::Frame;
using kztest::Rgb;

// A fixture with a real headless OpenGL ES 1.1 context. When a test fails,
// the last frame it grabbed is written as <suite>.<test>.png in the working
// folder.
class GlTest : public ::testing::Test {
protected:
    // Replaces the context with a new one of w x h pixels, current, with the
    // viewport over the whole surface.
    void makeSurface(int w, int h);
    // Drops the context (nothing current afterwards).
    void dropSurface();
    // Reads the surface back and keeps it for the failure PNG.
    Frame grab();

    void TearDown() override;

    std::unique_ptr<kzhost::GlContext> gl;

private:
    Frame last;
};

}  // namespace gltest
