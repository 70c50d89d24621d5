/*
 * Owns the context a test draws into and keeps a copy of the latest grabbed pixels. A surface must
 * exist before grab(), which reads through it; the copy lets TearDown write the PNG without
 * reading GL again.
 */
#include "gl_test.h"

#include "pngwrite.h"

#include <GLES/gl.h>

#include <cstdio>
#include <string>

namespace gltest {

void GlTest::makeSurface(int w, int h) {
    // Destroys the old context before the new one is built; assignment alone would do it
    // afterwards.
    gl.reset();
    gl = std::make_unique<kzhost::GlContext>(w, h);
    glViewport(0, 0, w, h);
}

void GlTest::dropSurface() { gl.reset(); }

Frame GlTest::grab() {
    last = Frame(gl->width(), gl->height(), gl->readPixels());
    return last;
}

void GlTest::TearDown() {
    if (HasFailure() && last.width() > 0) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".png";
        for (char& c : name) {
            // Parameterised tests have slashes in their names, which would be taken as folders.
            if (c == '/') {
                c = '_';
            }
        }
        std::string error;
        if (kzhost::writePng(name, last.width(), last.height(), last.rgba().data(), &error)) {
            std::fprintf(stderr, "frame written to %s\n", name.c_str());
        } else {
            std::fprintf(stderr, "could not write the frame: %s\n", error.c_str());
        }
    }
    gl.reset();
}

}  // namespace gltest
