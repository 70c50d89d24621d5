#pragma once

#include <cstdint>
#include <vector>

namespace kzhost {

// An X11 window with an OpenGL ES 1.x context through EGL's X11 platform.
// Window-system types stay in the .cpp. Use it from one thread. The X
// connection and its EGL display are shared by every window of the process
// and never closed or terminated.
class X11Window {
public:
    // Opens the display ($DISPLAY), maps a w x h window titled title and makes
    // its context current. Throws std::runtime_error when there is no display
    // or a step of X11 or EGL fails.
    X11Window(int w, int h, const char* title);
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    // Handles pending window events. Returns false once the window was closed;
    // a new size shows in width() and height().
    bool pollEvents();
    void swapBuffers();

    int width() const { return w; }
    int height() const { return h; }

    // The back buffer as width x height x 4 bytes RGBA, top row first; call
    // before swapBuffers, which leaves it undefined.
    std::vector<uint8_t> readPixels() const;

private:
    void release();

    void* xDisplay = nullptr;      // Display*, shared
    unsigned long xWindow = 0;     // Window
    unsigned long xColormap = 0;   // Colormap
    unsigned long deleteAtom = 0;  // Atom WM_DELETE_WINDOW
    void* eglDisplay = nullptr;    // EGLDisplay, shared
    void* eglSurface = nullptr;
    void* eglContext = nullptr;
    int w = 0;
    int h = 0;
};

}  // namespace kzhost
