/*
 * Opens a window whose visual matches an EGL config, puts an OpenGL ES 1 context on it and makes
 * that context current. The constructor stores each handle as soon as it exists, so release can
 * undo a half-built window as well as a complete one. After that the caller alternates pollEvents,
 * drawing and swapBuffers; the size that pollEvents records is the one readPixels uses.
 */
#include "x11window.h"

#include "glcontext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace kzhost {

namespace {

Display* dpyOf(void* p) { return static_cast<Display*>(p); }

// The windows' X connection and its EGL display, opened at the first window
// and kept for the whole process, like the off-screen display (glcontext.h):
// terminating an EGL display unloads Mesa's driver, and the EGL display goes
// on using the X connection, so neither is closed.
struct X11Display {
    Display* x = nullptr;
    EGLDisplay egl = EGL_NO_DISPLAY;
};
std::mutex x11Lock;
X11Display x11;

// The EGL display is stored only after eglInitialize succeeds, so a failed attempt throws and the
// next window tries again, on the X connection already opened. The lock keeps two first windows
// from both opening one.
X11Display acquireX11Display() {
    std::lock_guard<std::mutex> hold(x11Lock);
    if (x11.egl != EGL_NO_DISPLAY) {
        return x11;
    }
    if (x11.x == nullptr) {
        x11.x = XOpenDisplay(nullptr);
        if (x11.x == nullptr) {
            throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
        }
    }
    // Without a display this asks for the client extensions; an EGL that has none to report
    // returns null.
    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (clientExt == nullptr || std::strstr(clientExt, "EGL_KHR_platform_x11") == nullptr) {
        throw std::runtime_error("EGL: the X11 platform (EGL_KHR_platform_x11) is not available");
    }
    EGLDisplay edpy = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, x11.x, nullptr);
    if (edpy == EGL_NO_DISPLAY) {
        eglFail("eglGetPlatformDisplay(x11)");
    }
    if (!eglInitialize(edpy, nullptr, nullptr)) {
        eglFail("eglInitialize");
    }
    x11.egl = edpy;
    return x11;
}

}  // namespace

X11Window::X11Window(int width, int height, const char* title) : w(width), h(height) {
    if (width < 1 || height < 1) {
        throw std::runtime_error("window size must be at least 1 x 1");
    }
    const X11Display shared = acquireX11Display();
    Display* dpy = shared.x;
    EGLDisplay edpy = shared.egl;
    xDisplay = dpy;
    eglDisplay = edpy;
    try {
        // The colour and depth sizes are minimums, so the chosen config may have more bits.
        const EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
                                  EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 16,
                                  EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(edpy, attribs, &config, 1, &count) || count < 1) {
            eglFail("eglChooseConfig(window, OpenGL ES 1)");
        }
        EGLint visualId = 0;
        // The X window has to be created with the visual of the EGL config, otherwise no surface
        // can be made for it.
        eglGetConfigAttrib(edpy, config, EGL_NATIVE_VISUAL_ID, &visualId);
        XVisualInfo templ{};
        templ.visualid = static_cast<VisualID>(visualId);
        int nVisuals = 0;
        XVisualInfo* vi = XGetVisualInfo(dpy, VisualIDMask, &templ, &nVisuals);
        if (vi == nullptr) {
            throw std::runtime_error("X11: no visual for the EGL config");
        }
        const Window root = RootWindow(dpy, vi->screen);
        XSetWindowAttributes swa{};
        // The visual may differ from the root window's, and a colormap inherited from the root
        // would then not fit.
        swa.colormap = XCreateColormap(dpy, root, vi->visual, AllocNone);
        swa.event_mask = StructureNotifyMask | ExposureMask;
        xColormap = swa.colormap;
        xWindow = XCreateWindow(dpy, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                vi->depth, InputOutput, vi->visual, CWColormap | CWEventMask, &swa);
        XFree(vi);
        XStoreName(dpy, xWindow, title);
        Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
        deleteAtom = del;
        // With this protocol set, closing the window arrives as a ClientMessage for pollEvents;
        // without it the window manager would typically cut the X connection, which the other
        // windows share.
        XSetWMProtocols(dpy, xWindow, &del, 1);
        XMapWindow(dpy, xWindow);

        // The platform call takes a pointer to the Window, not the Window itself as
        // eglCreateWindowSurface does.
        Window win = xWindow;
        EGLSurface surf = eglCreatePlatformWindowSurface(edpy, config, &win, nullptr);
        if (surf == EGL_NO_SURFACE) {
            eglFail("eglCreatePlatformWindowSurface");
        }
        eglSurface = surf;
        // eglCreateContext makes a context for the API bound on the calling thread.
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            eglFail("eglBindAPI(EGL_OPENGL_ES_API)");
        }
        const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
        EGLContext ctx = eglCreateContext(edpy, config, EGL_NO_CONTEXT, contextAttribs);
        if (ctx == EGL_NO_CONTEXT) {
            eglFail("eglCreateContext(OpenGL ES 1)");
        }
        eglContext = ctx;
        if (!eglMakeCurrent(edpy, surf, surf, ctx)) {
            eglFail("eglMakeCurrent");
        }
        // The host paces frames itself.
        eglSwapInterval(edpy, 0);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the parts made so
        // far are freed here.
        release();
        throw;
    }
}

X11Window::~X11Window() { release(); }

void X11Window::release() {
    // The displays are shared and stay open; only this window's own parts go.
    if (eglDisplay != nullptr) {
        // Unbound first, because EGL puts off destroying a context or surface while it is current.
        // The EGL surface also goes before the X window it draws on.
        eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (eglContext != nullptr) {
            eglDestroyContext(eglDisplay, eglContext);
        }
        if (eglSurface != nullptr) {
            eglDestroySurface(eglDisplay, eglSurface);
        }
        // Cleared handles make a second release do nothing.
        eglDisplay = eglContext = eglSurface = nullptr;
    }
    if (xDisplay != nullptr) {
        if (xWindow != 0) {
            XDestroyWindow(dpyOf(xDisplay), xWindow);
        }
        if (xColormap != 0) {
            XFreeColormap(dpyOf(xDisplay), xColormap);
        }
        // Nothing else sends the requests out now that the connection stays.
        XFlush(dpyOf(xDisplay));
        xDisplay = nullptr;
        xWindow = xColormap = 0;
    }
}

// Drains the queue without blocking, since XPending reports what can be read now. Of several size
// changes the last one stays: 640 x 480 followed by 800 x 600 leaves 800 x 600. A close request
// only turns the result of this call false; the window itself exists until release.
bool X11Window::pollEvents() {
    Display* dpy = dpyOf(xDisplay);
    bool open = true;
    while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == ConfigureNotify) {
            w = ev.xconfigure.width;
            h = ev.xconfigure.height;
        } else if (ev.type == ClientMessage && static_cast<unsigned long>(ev.xclient.data.l[0]) == deleteAtom) {
            open = false;
        }
    }
    return open;
}

void X11Window::swapBuffers() { eglSwapBuffers(eglDisplay, eglSurface); }

std::vector<uint8_t> X11Window::readPixels() const { return readPixelsTopDown(w, h); }

}  // namespace kzhost
