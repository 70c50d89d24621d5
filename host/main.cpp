// kz_host: plays the Android Java side for the Kinect zone counter's library.
// It owns the GL surface and the pace of frames, and drives the library's JNI
// entries in the order a device's Java side does.

#include "applib.h"
#include "glcontext.h"
#include "pngwrite.h"
#ifdef KZ_HAVE_X11
#include "x11window.h"
#endif

#include <GLES/gl.h>
#include <getopt.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const program = "kz_host";

struct Options {
    int width = 640;        // surface size in pixels, default 640 x 480
    int height = 480;
    long frames = -1;       // frames to render; -1: no limit
    double seconds = -1.0;  // seconds to run; negative: no limit
    std::string snapshot;   // PNG of the last frame; empty: none
    std::string replay;     // fakenect-record folder; empty: live Kinect
    bool window = false;    // X11 window instead of an off-screen surface
    double rate = 60.0;     // frames per second; 0: unpaced
    std::string library = KZ_APP_LIBRARY;
    bool verbose = false;
};

void usage(FILE* out) {
    std::fprintf(out,
                 "Usage: %s [OPTION]...\n"
                 "Run the Kinect zone counter as the Android Java side would: load its library,\n"
                 "drive setup, a paced render loop and exit, on an off-screen OpenGL ES 1.1\n"
                 "surface or in an X11 window. Without --replay it uses a live Kinect, if any.\n"
                 "\n"
                 "  -s, --size=WxH        surface size in pixels (default 640x480)\n"
                 "  -n, --frames=N        stop after N rendered frames\n"
                 "  -t, --seconds=S       stop after S seconds (decimals allowed)\n"
                 "  -o, --snapshot=FILE   write the last frame to FILE as PNG\n"
                 "  -r, --replay=DIR      replay the fakenect-record folder DIR as the Kinect\n"
                 "  -w, --window          show the frames in an X11 window (needs DISPLAY)\n"
                 "      --headless        render off screen, no display needed (default)\n"
                 "      --rate=HZ         pace frames like a display at HZ (default 60)\n"
                 "      --unpaced         render as fast as possible (soak runs, benchmarks)\n"
                 "  -l, --library=FILE    the application library to load\n"
                 "                        (default %s)\n"
                 "  -v, --verbose         report frames, time and the snapshot on standard error\n"
                 "  -h, --help            show this help and exit\n"
                 "\n"
                 "Without --frames or --seconds it runs until interrupted (Ctrl-C) or, with\n"
                 "--window, until the window is closed. The application logs to standard error\n"
                 "through the Android log library, tag \"OF\".\n"
                 "\n"
                 "Exit status: 0 on success, 1 when something fails at run time, 2 on a usage\n"
                 "error.\n",
                 program, KZ_APP_LIBRARY);
}

[[noreturn]] void usageError(const std::string& what) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, what.c_str(), program);
    std::exit(2);
}

bool parseSize(const char* s, int& w, int& h) {
    char* end = nullptr;
    const long a = std::strtol(s, &end, 10);
    if (end == s || (*end != 'x' && *end != 'X')) {
        return false;
    }
    const char* rest = end + 1;
    const long b = std::strtol(rest, &end, 10);
    if (end == rest || *end != '\0' || a < 1 || b < 1 || a > 16384 || b > 16384) {
        return false;
    }
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

bool parsePositive(const char* s, double& v) {
    char* end = nullptr;
    v = std::strtod(s, &end);
    return end != s && *end == '\0' && v > 0.0 && v < 1e9;
}

Options parse(int argc, char** argv) {
    enum { optHeadless = 1000, optRate, optUnpaced };
    static const option longOptions[] = {
        {"size", required_argument, nullptr, 's'},     {"frames", required_argument, nullptr, 'n'},
        {"seconds", required_argument, nullptr, 't'},  {"snapshot", required_argument, nullptr, 'o'},
        {"replay", required_argument, nullptr, 'r'},   {"window", no_argument, nullptr, 'w'},
        {"headless", no_argument, nullptr, optHeadless}, {"rate", required_argument, nullptr, optRate},
        {"unpaced", no_argument, nullptr, optUnpaced}, {"library", required_argument, nullptr, 'l'},
        {"verbose", no_argument, nullptr, 'v'},        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0}};
    Options o;
    opterr = 0;
    int c = 0;
    while ((c = getopt_long(argc, argv, ":s:n:t:o:r:wl:vh", longOptions, nullptr)) != -1) {
        double v = 0.0;
        switch (c) {
        case 's':
            if (!parseSize(optarg, o.width, o.height)) {
                usageError(std::string("invalid surface size '") + optarg + "' (expected WxH, e.g. 640x480)");
            }
            break;
        case 'n': {
            char* end = nullptr;
            const long n = std::strtol(optarg, &end, 10);
            if (end == optarg || *end != '\0' || n < 1) {
                usageError(std::string("invalid number of frames '") + optarg + "'");
            }
            o.frames = n;
            break;
        }
        case 't':
            if (!parsePositive(optarg, o.seconds)) {
                usageError(std::string("invalid number of seconds '") + optarg + "'");
            }
            break;
        case 'o': o.snapshot = optarg; break;
        case 'r': o.replay = optarg; break;
        case 'w': o.window = true; break;
        case optHeadless: o.window = false; break;
        case optRate:
            if (!parsePositive(optarg, v)) {
                usageError(std::string("invalid frame rate '") + optarg + "'");
            }
            o.rate = v;
            break;
        case optUnpaced: o.rate = 0.0; break;
        case 'l': o.library = optarg; break;
        case 'v': o.verbose = true; break;
        case 'h':
            usage(stdout);
            std::exit(0);
        case ':': usageError(std::string("option '") + argv[optind - 1] + "' needs an argument");
        default: usageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind < argc) {
        usageError(std::string("unexpected argument '") + argv[optind] + "'");
    }
    return o;
}

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

// The surface the frames go to: off screen, or an X11 window.
class Surface {
public:
    virtual ~Surface() = default;
    // False once a window was closed.
    virtual bool poll() { return true; }
    // What the Java side does after render returns.
    virtual void present() = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual std::vector<uint8_t> readPixels() const = 0;
};

class OffscreenSurface : public Surface {
public:
    OffscreenSurface(int w, int h) : gl(w, h) {}
    // A pbuffer has nothing to show; finishing keeps every frame's work
    // inside its own interval, as a display's swap does.
    void present() override { glFinish(); }
    int width() const override { return gl.width(); }
    int height() const override { return gl.height(); }
    std::vector<uint8_t> readPixels() const override { return gl.readPixels(); }

private:
    hostgl::GlContext gl;
};

#ifdef KZ_HAVE_X11
class WindowSurface : public Surface {
public:
    WindowSurface(int w, int h) : window(w, h, "Kinect zones") {}
    bool poll() override { return window.pollEvents(); }
    void present() override { window.swapBuffers(); }
    int width() const override { return window.width(); }
    int height() const override { return window.height(); }
    std::vector<uint8_t> readPixels() const override { return window.readPixels(); }

private:
    kzhost::X11Window window;
};
#endif

// Lives until the very end: the library's exit handler, which runs at process
// exit, still deletes textures in this context.
std::unique_ptr<Surface> surface;

void releaseSurface() { surface.reset(); }

int run(const Options& o) {
    if (!o.replay.empty()) {
        kzhost::useFakenect(o.replay);
    }

    if (o.window) {
#ifdef KZ_HAVE_X11
        surface = std::make_unique<WindowSurface>(o.width, o.height);
#else
        throw std::runtime_error("this build has no X11 window support (libx11-dev was missing)");
#endif
    } else {
        surface = std::make_unique<OffscreenSurface>(o.width, o.height);
    }
    // Registered after EGL's own exit work and before the library's exit
    // handler, so it runs after that handler and before EGL's.
    std::atexit(releaseSurface);

    kzhost::AppLibrary app(o.library);
    app.onLoad();
    app.setAppName("kinectzones");
    app.init();
    int w = surface->width();
    int h = surface->height();
    app.setup(w, h);
    app.onSurfaceCreated();
    app.resize(w, h);

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto period = o.rate > 0.0 ? std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / o.rate))
                                     : clock::duration::zero();
    auto deadline = start;
    long frames = 0;
    std::vector<uint8_t> lastFrame;
    int lastW = w;
    int lastH = h;
    for (;;) {
        app.render();
        ++frames;
        const bool open = surface->poll();
        const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
        const bool last = stopRequested != 0 || !open || (o.frames > 0 && frames >= o.frames) ||
                          (o.seconds > 0.0 && elapsed >= o.seconds);
        if (last && !o.snapshot.empty()) {
            lastFrame = surface->readPixels();
            lastW = surface->width();
            lastH = surface->height();
        }
        surface->present();
        if (last) {
            break;
        }
        if (surface->width() != w || surface->height() != h) {
            w = surface->width();
            h = surface->height();
            app.resize(w, h);
        }
        if (period != clock::duration::zero()) {
            deadline += period;
            const auto now = clock::now();
            if (deadline < now - period) {
                deadline = now;  // fell behind: no burst of catch-up frames
            }
            std::this_thread::sleep_until(deadline);
        }
    }
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();

    app.exit();

    if (o.verbose) {
        std::fprintf(stderr, "%s: rendered %ld frames in %.2f s (%.1f per second)\n", program, frames, seconds,
                     seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0);
    }
    if (!o.snapshot.empty()) {
        std::string why;
        if (!hostgl::writePng(o.snapshot, lastW, lastH, lastFrame.data(), &why)) {
            std::fprintf(stderr, "%s: %s: %s\n", program, o.snapshot.c_str(), why.c_str());
            return 1;
        }
        if (o.verbose) {
            std::fprintf(stderr, "%s: wrote %s (%dx%d)\n", program, o.snapshot.c_str(), lastW, lastH);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        // A normal return: the library's exit handler runs at exit.
        return run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
}
