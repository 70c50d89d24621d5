#pragma once

#include <cstdint>
#include <vector>

namespace kzhost {

// An OpenGL ES 1.1 context on Mesa through EGL, drawing into an offscreen
// pbuffer of a fixed size: no display server needed (EGL's surfaceless
// platform, llvmpipe when no GPU is there). EGL types stay out of this header
// so that it pulls in no window-system headers.
//
// Use it from one thread. The EGL display is shared by every context of the
// process and never terminated.
class GlContext {
public:
    // Creates a width x height RGBA 8888 pbuffer with a depth buffer and an
    // OpenGL ES 1.x context, and makes them current on the calling thread.
    // Throws std::runtime_error naming the EGL step that failed.
    GlContext(int width, int height);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Makes this context and its surface current; throws on failure.
    void makeCurrent();

    int width() const { return surfaceWidth; }
    int height() const { return surfaceHeight; }

    // The surface as width x height x 4 bytes, RGBA, row 0 the top row as
    // a person sees it (GL's own row 0 is the bottom). Needs the context current.
    std::vector<uint8_t> readPixels() const;

private:
    void* display = nullptr;  // EGLDisplay
    void* surface = nullptr;  // EGLSurface
    void* context = nullptr;  // EGLContext
    int surfaceWidth = 0;
    int surfaceHeight = 0;
};

// Throws std::runtime_error "EGL: <step> failed (error 0x....)" with the code
// eglGetError gives: the one form of every EGL failure the host reports.
[[noreturn]] void eglFail(const char* step);

// The current surface's lower-left width x height pixels as RGBA bytes, row 0
// the top row as a person sees it (GL's own row 0 is the bottom).
std::vector<uint8_t> readPixelsTopDown(int width, int height);

}  // namespace kzhost
