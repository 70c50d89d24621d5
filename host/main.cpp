// kz_host: plays the Android Java side for the Kinect zone counter's library.
// It owns the GL surface and the pace of frames, and drives the library's JNI
// entries in the order a device's Java side does.

#include "applib.h"
#include "glcontext.h"
#include "recording.h"
#include "snapshot.h"
#ifdef KZ_HAVE_X11
#include "x11window.h"
#endif

#include <GLES/gl.h>
#include <getopt.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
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
                 "  -v, --verbose         report frames and time on standard error\n"
                 "  -h, --help            show this help and exit\n"
                 "\n"
                 "The last of a repeated option counts.\n"
                 "\n"
                 "How a run ends:\n"
                 "  --frames or --seconds reached, or the window closed: the last frame is\n"
                 "      written to the snapshot, the library's exit entry stops the sensor,\n"
                 "      status 0. Without either limit it runs until a signal or, with\n"
                 "      --window, until the window is closed.\n"
                 "  SIGINT (Ctrl-C) or SIGTERM: the same, within about 100 ms at any rate,\n"
                 "      status 0.\n"
                 "  A signal while the exit entry waits for the sensor to stop (a second\n"
                 "      Ctrl-C): ends at once without waiting, status 128 + the signal's\n"
                 "      number (130 for SIGINT, 143 for SIGTERM); the snapshot is written.\n"
                 "  The end of a replay: the last frame stays on screen and the run goes on\n"
                 "      until a limit, a signal or the window ends it. The replay library\n"
                 "      then prints \"Warning: No more lines in [DIR]\" on standard output,\n"
                 "      at most about once a second.\n"
                 "  A damaged recording, checked before anything starts (INDEX.txt with LF\n"
                 "      line ends, at least one depth frame, every depth file exactly\n"
                 "      'P5 640 480 65535', an LF and 614,400 data bytes, every video file\n"
                 "      'P6 640 480 255', an LF and 921,600 data bytes, no entry missing or\n"
                 "      empty), a snapshot that cannot be written beside its target, or any\n"
                 "      other failure: a message naming the file or step and the reason,\n"
                 "      status 1. A failed snapshot write leaves the file there unchanged.\n"
                 "  The sensor library ending the process itself (a recording file gone\n"
                 "      during the run): its own message, status 1, no snapshot.\n"
                 "  A usage error: status 2.\n"
                 "\n"
                 "A recording with a gap of more than 5 s between two entries gets a warning:\n"
                 "the replay sleeps through the gap, and a stop waits for that sleep.\n"
                 "The surface size is at most 32767 on a side and within GL_MAX_VIEWPORT_DIMS\n"
                 "(16384 on Mesa), checked once the context exists (status 1 above it).\n"
                 "With --snapshot it reports \"kz_host: wrote FILE (WxH)\" on standard error.\n"
                 "The application logs to standard error through the Android log library,\n"
                 "tag \"OF\".\n",
                 program, KZ_APP_LIBRARY);
}

[[noreturn]] void usageError(const std::string& what) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, what.c_str(), program);
    std::exit(2);
}

// The largest surface side taken: X11 keeps window sizes in 16 bits, and
// coordinates signed. The GL limit of the surface is checked once it exists.
constexpr long maxSide = 32767;

bool parseSide(const char* s, char** end, long& v) {
    errno = 0;
    v = std::strtol(s, end, 10);
    return *end != s && errno == 0 && v >= 1 && v <= maxSide;
}

void parseSize(const char* s, int& w, int& h) {
    const std::string what = std::string("surface size '") + s + "'";
    char* end = nullptr;
    long a = 0;
    long b = 0;
    const bool aOk = parseSide(s, &end, a);
    if (end == s || (*end != 'x' && *end != 'X')) {
        usageError("invalid " + what + " (expected WxH, e.g. 640x480)");
    }
    const char* rest = end + 1;
    const bool bOk = parseSide(rest, &end, b);
    if (end == rest || *end != '\0') {
        usageError("invalid " + what + " (expected WxH, e.g. 640x480)");
    }
    if (!aOk || !bOk) {
        usageError(what + " out of range (each side 1 to " + std::to_string(maxSide) + ")");
    }
    w = static_cast<int>(a);
    h = static_cast<int>(b);
}

// A number of seconds or hertz: more than 0, below a billion.
double parsePositive(const char* s, const char* what) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s, &end);
    if (end == s || *end != '\0') {
        usageError(std::string("invalid ") + what + " '" + s + "'");
    }
    if (errno == ERANGE || !(v > 0.0 && v < 1e9)) {
        usageError(std::string(what) + " '" + s + "' out of range (more than 0, less than 1e9)");
    }
    return v;
}

const char* nonEmpty(const char* value, const char* option) {
    if (*value == '\0') {
        usageError(std::string("option '") + option + "' needs a non-empty value");
    }
    return value;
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
        switch (c) {
        case 's': parseSize(optarg, o.width, o.height); break;
        case 'n': {
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(optarg, &end, 10);
            if (end == optarg || *end != '\0') {
                usageError(std::string("invalid number of frames '") + optarg + "'");
            }
            if (errno == ERANGE || n < 1) {
                usageError(std::string("number of frames '") + optarg + "' out of range (1 to " +
                           std::to_string(LONG_MAX) + ")");
            }
            o.frames = n;
            break;
        }
        case 't': o.seconds = parsePositive(optarg, "number of seconds"); break;
        case 'o': o.snapshot = nonEmpty(optarg, "--snapshot"); break;
        case 'r': o.replay = nonEmpty(optarg, "--replay"); break;
        case 'w': o.window = true; break;
        case optHeadless: o.window = false; break;
        case optRate: o.rate = parsePositive(optarg, "frame rate"); break;
        case optUnpaced: o.rate = 0.0; break;
        case 'l': o.library = nonEmpty(optarg, "--library"); break;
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

// SIGINT and SIGTERM are blocked in every thread (the library's threads
// inherit the mask) and taken by one thread of the host's own, so a signal
// wakes the pacing wait at once, and one that comes while the exit entry
// waits for the sensor can end the process without that wait.
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        // Detached: it waits for a signal until the process ends.
        std::thread([this] { watch(); }).detach();
    }

    bool requested() const { return stop.load(); }

    // Waits until deadline or a stop request; true on the request.
    bool waitUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> hold(lock);
        return wake.wait_until(hold, deadline, [this] { return stop.load(); });
    }

    // From here on a signal ends the process at once: the run is over and
    // only the wait for the sensor is left.
    void enterExit() { exiting.store(true); }

    // Removed before the process ends at once, if still unwritten.
    void setSnapshot(kzhost::Snapshot* s) { snapshot.store(s); }

private:
    void watch() {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) {
                continue;
            }
            if (exiting.load() || stop.load()) {
                char msg[160];
                const int n = std::snprintf(msg, sizeof msg,
                                            "%s: %s again: ending now, without waiting for the sensor to stop\n",
                                            program, sig == SIGINT ? "SIGINT" : "SIGTERM");
                if (n > 0 && write(STDERR_FILENO, msg, static_cast<size_t>(n)) < 0) {
                    // Nothing else to tell.
                }
                if (kzhost::Snapshot* s = snapshot.load()) {
                    s->abandon();
                }
                _exit(128 + sig);
            }
            {
                std::lock_guard<std::mutex> hold(lock);
                stop.store(true);
            }
            wake.notify_all();
        }
    }

    sigset_t set{};
    std::atomic<bool> stop{false};
    std::atomic<bool> exiting{false};
    std::atomic<kzhost::Snapshot*> snapshot{nullptr};
    std::mutex lock;
    std::condition_variable wake;
};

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
    kzhost::GlContext gl;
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
// exit, still deletes textures in this context. Never destroyed as a static:
// the sensor library can end the process from its own thread while the render
// loop still draws into the surface, so only an exit on this thread releases
// it, and otherwise the process's end reclaims it.
std::unique_ptr<Surface>& surface = *new std::unique_ptr<Surface>;
const std::thread::id mainThread = std::this_thread::get_id();

// Held by this thread while it makes GL calls of its own, from the surface's
// creation to the exit entry, except in the pacing wait and the exit entry.
// An exit begun on another thread (the sensor library's) marks itself and
// takes it for good before any exit work runs, so the loop stops at its next
// step instead of drawing into a context that the exit tears down, and never
// returns from main into a second exit.
std::mutex& glInUse = *new std::mutex;
std::atomic<bool> endingElsewhere{false};

// Registered after the library's own exit handler, so it runs before it.
void holdOffTheLoop() {
    if (std::this_thread::get_id() != mainThread) {
        endingElsewhere = true;
        glInUse.lock();  // never unlocked: the process is ending
    }
}

// Where the loop stops when the process is ending on another thread.
void stopIfEndingElsewhere(std::unique_lock<std::mutex>& gl) {
    if (endingElsewhere) {
        gl.unlock();
        for (;;) {
            pause();
        }
    }
}

void releaseSurface() {
    if (std::this_thread::get_id() == mainThread) {
        surface.reset();
    }
}

int run(const Options& o, StopSignals& signals) {
    // Everything that can be found wrong up front is, before anything starts.
    if (!o.replay.empty()) {
        const kzhost::RecordingCheck check = kzhost::checkRecording(o.replay);
        if (!check.problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", program, check.problem.c_str());
            return 1;
        }
        for (const std::string& w : check.warnings) {
            std::fprintf(stderr, "%s: warning: %s\n", program, w.c_str());
        }
    }
    // Static: the sensor library may end the process with exit() from its
    // own thread, and the temporary file must go then too.
    static std::optional<kzhost::Snapshot> snapshot;
    if (!o.snapshot.empty()) {
        snapshot.emplace(o.snapshot);
        signals.setSnapshot(&*snapshot);
    }
    if (!o.replay.empty()) {
        kzhost::useFakenect(o.replay);
    }

    std::unique_lock<std::mutex> gl(glInUse);
    if (o.window) {
#ifdef KZ_HAVE_X11
        surface = std::make_unique<WindowSurface>(o.width, o.height);
#else
        throw std::runtime_error("this build has no X11 window support (libx11-dev was missing)");
#endif
    } else {
        surface = std::make_unique<OffscreenSurface>(o.width, o.height);
    }
    // The application's viewport covers the surface; GL clamps a larger one
    // and the picture would be cut. (Mesa's pbuffers are not held to the
    // EGL_MAX_PBUFFER_WIDTH/HEIGHT they advertise; this is the limit that
    // tells.)
    GLint maxViewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    if (o.width > maxViewport[0] || o.height > maxViewport[1]) {
        surface.reset();
        throw std::runtime_error("surface size " + std::to_string(o.width) + "x" + std::to_string(o.height) +
                                 " is above this GL's limit of " + std::to_string(maxViewport[0]) + "x" +
                                 std::to_string(maxViewport[1]) + " (GL_MAX_VIEWPORT_DIMS)");
    }
    // Registered after EGL's own exit work and before the library's exit
    // handler, so it runs after that handler and before EGL's.
    std::atexit(releaseSurface);

    kzhost::AppLibrary app(o.library);
    app.onLoad();
    app.setAppName("kinectzones");
    app.init();
    std::atexit(holdOffTheLoop);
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
        const bool last = signals.requested() || !open || (o.frames > 0 && frames >= o.frames) ||
                          (o.seconds > 0.0 && elapsed >= o.seconds);
        if (last && snapshot) {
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
            // A stop request wakes it; the loop then renders the last frame.
            gl.unlock();
            signals.waitUntil(deadline);
            gl.lock();
        }
        stopIfEndingElsewhere(gl);
    }
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();

    // Before the exit entry: a signal during its wait for the sensor ends
    // the process without it, and the snapshot must be there by then.
    int status = 0;
    if (snapshot) {
        std::string why;
        if (snapshot->write(lastW, lastH, lastFrame.data(), why)) {
            std::fprintf(stderr, "%s: wrote %s (%dx%d)\n", program, snapshot->path().c_str(), lastW, lastH);
        } else {
            std::fprintf(stderr, "%s: %s\n", program, why.c_str());
            status = 1;
        }
    }
    if (o.verbose) {
        std::fprintf(stderr, "%s: rendered %ld frames in %.2f s (%.1f per second)\n", program, frames, seconds,
                     seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0);
    }

    // The exit entry waits for the sensor: an exit on the sensor's thread
    // meanwhile must not wait for it in turn. Its own GL calls come after
    // that wait, which such an exit never ends.
    gl.unlock();
    signals.enterExit();
    app.exit();
    gl.lock();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    // A file size limit makes the snapshot write fail with a message (and
    // the old file kept) rather than kill the process half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    // Before any other thread exists, so that every thread inherits the mask.
    // Never destroyed: its thread may still take a signal during exit.
    static StopSignals* const signals = new StopSignals;
    try {
        // A normal return: the library's exit handler runs at exit.
        return run(o, *signals);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
}
