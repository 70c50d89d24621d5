// Construction, and the calls that must stay harmless before setup, checked by
// counting every GL, image-storage and sensor call that the linked code makes
// (the link wraps those functions; see CMakeLists.txt).
#include "testApp.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>
#include <libfreenect.h>
#include <opencv2/core/core_c.h>

#include <atomic>
#include <dirent.h>

namespace {
// Running totals for the whole process, raised by the wrappers below and never reset, so tests
// compare two snapshots. Being atomic, they lose no increment when calls come from several
// threads.
std::atomic<int> glCalls{0};
std::atomic<int> imageCalls{0};
std::atomic<int> sensorCalls{0};
}  // namespace

extern "C" {
// With the linker's wrap option, a call to a wrapped function f lands in __wrap_f, while __real_f
// names the library's own f. C linkage keeps these names unmangled so that the linker can match
// them, and each signature must agree with the library's.
void __real_glGenTextures(GLsizei n, GLuint* names);
void __real_glDeleteTextures(GLsizei n, const GLuint* names);
void __real_glBindTexture(GLenum target, GLuint name);
void __real_glTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
void __real_glTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
IplImage* __real_cvCreateImage(CvSize size, int depth, int channels);
int __real_freenect_init(freenect_context** ctx, freenect_usb_context* usb);

void __wrap_glGenTextures(GLsizei n, GLuint* names) {
    // Each wrapper counts first and then forwards its arguments unchanged, so the linked code
    // behaves as it would without counting.
    ++glCalls;
    __real_glGenTextures(n, names);
}
void __wrap_glDeleteTextures(GLsizei n, const GLuint* names) {
    ++glCalls;
    __real_glDeleteTextures(n, names);
}
void __wrap_glBindTexture(GLenum target, GLuint name) {
    ++glCalls;
    __real_glBindTexture(target, name);
}
void __wrap_glTexImage2D(GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty,
                         const void* p) {
    ++glCalls;
    __real_glTexImage2D(t, l, i, w, h, b, f, ty, p);
}
void __wrap_glTexSubImage2D(GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty,
                            const void* p) {
    ++glCalls;
    __real_glTexSubImage2D(t, l, x, y, w, h, f, ty, p);
}
IplImage* __wrap_cvCreateImage(CvSize size, int depth, int channels) {
    ++imageCalls;
    return __real_cvCreateImage(size, depth, channels);
}
int __wrap_freenect_init(freenect_context** ctx, freenect_usb_context* usb) {
    ++sensorCalls;
    return __real_freenect_init(ctx, usb);
}
}

namespace {

// Linux keeps one numbered entry per live thread in this directory. Entries starting with a dot
// are "." and "..", not threads; the result is 0 when the directory cannot be opened.
int threadCount() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            n += e->d_name[0] != '.' ? 1 : 0;
        }
        closedir(dir);
    }
    return n;
}

struct Acquired {
    int gl, images, sensor, threads;
};

// The first three are totals of calls made so far, but threads is the number alive now: a thread
// that started and ended between two snapshots leaves no difference.
Acquired snapshot() { return {glCalls.load(), imageCalls.load(), sensorCalls.load(), threadCount()}; }

void expectNothingAcquiredSince(const Acquired& before) {
    const Acquired now = snapshot();
    EXPECT_EQ(now.gl, before.gl) << "GL calls";
    EXPECT_EQ(now.images, before.images) << "image storage";
    EXPECT_EQ(now.sensor, before.sensor) << "sensor calls";
    EXPECT_EQ(now.threads, before.threads) << "threads";
}

TEST(Construction, AcquiresNothingAndLeavesCountersZero) {
    // Taken before the application exists, so that calls made by its constructor count as a
    // difference.
    const Acquired before = snapshot();
    // Value-initialising new, as the native entry creates the application.
    testApp* app = new testApp();
    expectNothingAcquiredSince(before);
    EXPECT_EQ(app->leftCount, 0);
    EXPECT_EQ(app->downCount, 0);
    EXPECT_EQ(app->upCount, 0);
    EXPECT_EQ(app->rightCount, 0);
    EXPECT_EQ(app->mouseX, 0);
    EXPECT_EQ(app->mouseY, 0);
    EXPECT_EQ(app->nearMask.getWidth(), 0.0f);
    EXPECT_EQ(app->nearMask.getHeight(), 0.0f);
    EXPECT_FALSE(app->nearMask.bAllocated());
    EXPECT_EQ(app->nearMask.getPixels(), nullptr);
    EXPECT_EQ(app->kinect.getDistancePixels(), nullptr);
    EXPECT_EQ(app->kinect.getDepthPixels(), nullptr);
    EXPECT_FALSE(app->kinect.isConnected());
    delete static_cast<ofBaseApp*>(app);
    // Checked again after the delete, because the destructor must not call GL either:
    // glDeleteTextures is counted like the calls that create.
    expectNothingAcquiredSince(before);
}

TEST(Construction, UpdateAndExitBeforeSetupChangeNothing) {
    const Acquired before = snapshot();
    testApp* app = new testApp();
    // Four different non-zero values, so that a reset, a recount or a mix-up between the counters
    // would show.
    app->leftCount = 3;
    app->downCount = 4;
    app->upCount = 5;
    app->rightCount = 6;
    app->update();
    EXPECT_EQ(app->leftCount, 3);
    EXPECT_EQ(app->downCount, 4);
    EXPECT_EQ(app->upCount, 5);
    EXPECT_EQ(app->rightCount, 6);
    // The second call checks that exit can be repeated even though setup never ran.
    app->exit();
    app->exit();
    EXPECT_EQ(app->kinect.getDistancePixels(), nullptr);
    EXPECT_FALSE(app->nearMask.bAllocated());
    delete static_cast<ofBaseApp*>(app);
    // Measured from before construction, so this one check covers the constructor, update, both
    // exits and the destructor.
    expectNothingAcquiredSince(before);
}

}  // namespace
