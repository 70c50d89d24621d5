/*
 * Sets up an off-screen OpenGL ES 1 context on a pbuffer, with no window system, and reads its
 * pixels back. The constructor gets the shared display, picks a config, creates surface and
 * context and makes them current, so drawing can start at once on that thread. Each GlContext owns
 * its surface and context but not the display, which outlives them all. EGL failures go through
 * eglFail and surface as std::runtime_error.
 */
#include "glcontext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace kzhost {

namespace {

// One display for the whole process, initialised at first use and never
// terminated: terminating unloads Mesa's driver, whose own allocations would
// then outlive their module, and a later context would load it all again.
std::mutex displayLock;
// Guarded by displayLock, and set only after eglInitialize succeeds, so a failed first attempt is
// tried again by the next context.
bool displayInitialised = false;

EGLDisplay acquireDisplay() {
    std::lock_guard<std::mutex> hold(displayLock);
    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // The surfaceless platform value means something only where this client extension is listed;
    // the query itself gives null when EGL has no client extensions.
    if (clientExt == nullptr || std::strstr(clientExt, "EGL_MESA_platform_surfaceless") == nullptr) {
        throw std::runtime_error("EGL: the surfaceless platform (EGL_MESA_platform_surfaceless) is not available");
    }
    EGLDisplay dpy = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY) {
        eglFail("eglGetPlatformDisplay(surfaceless)");
    }
    if (!displayInitialised) {
        if (!eglInitialize(dpy, nullptr, nullptr)) {
            eglFail("eglInitialize");
        }
        displayInitialised = true;
    }
    return dpy;
}

// The first config with exactly 8 bits per channel: a deeper one would change
// how colours round on the way to and from the surface.
EGLConfig chooseConfig(EGLDisplay dpy) {
    // Colour sizes here are minimums, and EGL sorts deeper colour first. A config with 16 bits per
    // channel would therefore match and come ahead of an 8-bit one, which is why the loop compares
    // the exact sizes.
    const EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
                              EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                              EGL_DEPTH_SIZE, 16, EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(dpy, attribs, configs, 64, &count)) {
        eglFail("eglChooseConfig");
    }
    for (EGLint i = 0; i < count; ++i) {
        EGLint r = 0, g = 0, b = 0, a = 0;
        eglGetConfigAttrib(dpy, configs[i], EGL_RED_SIZE, &r);
        eglGetConfigAttrib(dpy, configs[i], EGL_GREEN_SIZE, &g);
        eglGetConfigAttrib(dpy, configs[i], EGL_BLUE_SIZE, &b);
        eglGetConfigAttrib(dpy, configs[i], EGL_ALPHA_SIZE, &a);
        if (r == 8 && g == 8 && b == 8 && a == 8) {
            return configs[i];
        }
    }
    throw std::runtime_error("EGL: no RGBA 8888 pbuffer config for OpenGL ES 1.x");
}

}  // namespace

// Has to be called straight after the failing step: eglGetError reports the most recent EGL call
// on this thread and resets the error.
[[noreturn]] void eglFail(const char* step) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "EGL: %s failed (error 0x%04x)", step, static_cast<unsigned>(eglGetError()));
    throw std::runtime_error(msg);
}

GlContext::GlContext(int width, int height) : surfaceWidth(width), surfaceHeight(height) {
    if (width < 1 || height < 1) {
        throw std::runtime_error("EGL: surface size must be at least 1 x 1");
    }
    EGLDisplay dpy = acquireDisplay();
    display = dpy;
    try {
        const EGLConfig config = chooseConfig(dpy);
        const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        surface = eglCreatePbufferSurface(dpy, config, surfaceAttribs);
        if (surface == EGL_NO_SURFACE) {
            eglFail("eglCreatePbufferSurface");
        }
        // eglCreateContext makes a context for the API bound on the calling thread, so the binding
        // must precede it.
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            eglFail("eglBindAPI(EGL_OPENGL_ES_API)");
        }
        const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
        context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttribs);
        if (context == EGL_NO_CONTEXT) {
            eglFail("eglCreateContext(OpenGL ES 1)");
        }
        makeCurrent();
    } catch (...) {
        // The destructor does not run when a constructor throws, so whatever was created is
        // released here before the exception goes on.
        if (context != EGL_NO_CONTEXT) {
            eglDestroyContext(dpy, context);
        }
        if (surface != EGL_NO_SURFACE) {
            eglDestroySurface(dpy, surface);
        }
        throw;
    }
}

GlContext::~GlContext() {
    // A context still current would only be marked for deletion, so it is released from this
    // thread first.
    if (eglGetCurrentContext() == context) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, context);
    eglDestroySurface(display, surface);
}

void GlContext::makeCurrent() {
    if (!eglMakeCurrent(display, surface, surface, context)) {
        eglFail("eglMakeCurrent");
    }
}

// Reads from whichever context is current on the calling thread, so this one must be current.
std::vector<uint8_t> GlContext::readPixels() const { return readPixelsTopDown(surfaceWidth, surfaceHeight); }

std::vector<uint8_t> readPixelsTopDown(int width, int height) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> gl(rowBytes * static_cast<size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, gl.data());
    std::vector<uint8_t> top(gl.size());
    for (int y = 0; y < height; ++y) {
        // GL's row 0 is the bottom one: with height 480, output row 0 comes from GL row 479.
        // Four-byte pixels keep rows aligned to 4, so there is no padding to skip.
        std::memcpy(&top[static_cast<size_t>(y) * rowBytes], &gl[static_cast<size_t>(height - 1 - y) * rowBytes],
                    rowBytes);
    }
    return top;
}

}  // namespace kzhost
