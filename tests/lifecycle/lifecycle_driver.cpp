// lifecycle_driver LIB STEP...: plays the Java side step by step for the
// lifecycle tests, through the application's shared library as the host
// loads it, and prints what it observes on standard output, one line each.
// Every run is one process: the library's state and its exit handler are the
// process's own. The process ends with a normal return from main.
//
// Steps:
//   replay=DIR          use fakenect on DIR (before load)
//   load                dlopen LIB and resolve its entries, then JNI_OnLoad
//   gl=WxH              a new off-screen GL context, the old one destroyed first
//   name=S init setup created destroyed pause resume stop destroy restart exit
//   resize=WxH render   the JNI entries of the same names
//   down=ID,X,Y,P move=... up=...   the touch entries (floats as strtof reads them)
//   tick                render, printing "tick T0 T1 FPS": the elapsed time just
//                       before and after, and the average after the frame
//   fps                 "fps AVG";  mouse: "mouse X Y" of the recorded app's base part
//   mark                clear the surface to magenta, which no frame draws
//   textures            "textures N": how many of the names 1..256 are textures here
//   raw=FILE            the surface as "W H\n" and W*H*4 RGBA bytes, top row first
//   sleep=MS            sleep; verbose: lower the log level to verbose
//   render-for=MS       the render entry every 5 ms for MS ms, then "rendered N";
//                       the loop touches none of the driver's own objects, which
//                       exit processing begun on another thread may destroy
//                       (the entry is resolved by load)
//   cpu                 "cpu S": the process's CPU time so far, in seconds
//   timed-exit          the exit entry, then "exit-seconds S": how long it took;
//                       with KZ_FAKE_FREENECT_LOG set, also appends the line
//                       "exit returned" to that call log, after the entry
//   listen              print "event NAME ..." for the touch events and the exit event
//   report-at-exit      after the library's exit handler, print "after-exit app=null|set"
// Floats print in %a form, exactly. tick, fps, mouse, verbose, listen and
// report-at-exit read the platform through the probes of probe.h, which only
// kinectzones_probe has: the application's own library exports nothing else.
#include "applib.h"
#include "glcontext.h"
#include "ofBaseApp.h"
#include "ofEvents.h"
#include "ofLog.h"
#include "probe.h"

#include <GLES/gl.h>
#include <time.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

std::unique_ptr<kzhost::AppLibrary> lib;
std::unique_ptr<kzhost::GlContext> gl;

// The render entry itself, for render-for.
using RenderFn = void (*)(JNIEnv*, jobject);
RenderFn renderEntry = nullptr;


[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "lifecycle_driver: %s\n", why.c_str());
    std::exit(3);
}

template <typename T>
T need(const char* name) {
    void* p = lib->symbol(name);
    if (p == nullptr) {
        fail(std::string("library has no ") + name);
    }
    return reinterpret_cast<T>(p);
}

// A probe of probe.h, looked up in the loaded library by its C name.
#define PROBE(fn) need<decltype(&fn)>(#fn)

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stdout, fmt, ap);
    va_end(ap);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void parseSize(const std::string& v, int& w, int& h) {
    if (std::sscanf(v.c_str(), "%dx%d", &w, &h) != 2) {
        fail("bad size " + v);
    }
}

void touch(const std::string& v, void (kzhost::AppLibrary::*entry)(int, float, float, float)) {
    char* p = const_cast<char*>(v.c_str());
    const int id = static_cast<int>(std::strtol(p, &p, 10));
    const float x = std::strtof(p + 1, &p);
    const float y = std::strtof(p + 1, &p);
    const float pressure = std::strtof(p + 1, &p);
    ((*lib).*entry)(id, x, y, pressure);
}

void listenTouch(ofEvent<ofTouchEventArgs>& e, const char* name) {
    ofAddListener(e, [name](const void*, ofTouchEventArgs& a) {
        say("event %s %d %a %a %a", name, a.id, static_cast<double>(a.x), static_cast<double>(a.y),
            static_cast<double>(a.pressure));
    });
}

void releaseGl() { gl.reset(); }

void reportAtExit() { say("after-exit app=%s", PROBE(kz_probe_app)() == nullptr ? "null" : "set"); }

void writeRaw(const std::string& path) {
    if (!gl) {
        fail("raw needs a GL context");
    }
    const auto px = gl->readPixels();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        fail("cannot write " + path);
    }
    std::fprintf(f, "%d %d\n", gl->width(), gl->height());
    std::fwrite(px.data(), 1, px.size(), f);
    std::fclose(f);
}

void step(const std::string& s) {
    const size_t eq = s.find('=');
    const std::string name = s.substr(0, eq);
    const std::string v = eq == std::string::npos ? "" : s.substr(eq + 1);
    int w = 0, h = 0;
    if (name == "replay") {
        kzhost::useFakenect(v);
    } else if (name == "load") {
        lib->onLoad();
        renderEntry = need<RenderFn>("Java_cc_openframeworks_OFAndroid_render");
    } else if (name == "gl") {
        parseSize(v, w, h);
        gl.reset();
        gl = std::make_unique<kzhost::GlContext>(w, h);
        // After EGL's own exit work is registered: runs before it. When the
        // context comes before init, it also runs after the library's handler.
        static const bool registered = (std::atexit(releaseGl), true);
        (void)registered;
    } else if (name == "name") {
        lib->setAppName(v);
    } else if (name == "init") {
        lib->init();
    } else if (name == "setup") {
        lib->setup(gl ? gl->width() : 0, gl ? gl->height() : 0);
    } else if (name == "created") {
        lib->onSurfaceCreated();
    } else if (name == "destroyed") {
        lib->onSurfaceDestroyed();
    } else if (name == "pause") {
        lib->onPause();
    } else if (name == "resume") {
        lib->onResume();
    } else if (name == "stop") {
        lib->onStop();
    } else if (name == "destroy") {
        lib->onDestroy();
    } else if (name == "restart") {
        lib->onRestart();
    } else if (name == "exit") {
        lib->exit();
    } else if (name == "resize") {
        parseSize(v, w, h);
        lib->resize(w, h);
    } else if (name == "render") {
        lib->render();
    } else if (name == "tick") {
        const auto elapsed = PROBE(kz_probe_elapsed_time);
        const float t0 = elapsed();
        lib->render();
        const float t1 = elapsed();
        say("tick %a %a %a", static_cast<double>(t0), static_cast<double>(t1),
            static_cast<double>(PROBE(kz_probe_frame_rate)()));
    } else if (name == "fps") {
        say("fps %a", static_cast<double>(PROBE(kz_probe_frame_rate)()));
    } else if (name == "mouse") {
        ofBaseApp* app = PROBE(kz_probe_app)();
        if (app == nullptr) {
            say("mouse none");
        } else {
            say("mouse %d %d", app->mouseX, app->mouseY);
        }
    } else if (name == "down") {
        touch(v, &kzhost::AppLibrary::onTouchDown);
    } else if (name == "move") {
        touch(v, &kzhost::AppLibrary::onTouchMoved);
    } else if (name == "up") {
        touch(v, &kzhost::AppLibrary::onTouchUp);
    } else if (name == "mark") {
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    } else if (name == "textures") {
        int n = 0;
        for (GLuint id = 1; id <= 256; ++id) {
            n += glIsTexture(id) == GL_TRUE ? 1 : 0;
        }
        say("textures %d", n);
    } else if (name == "raw") {
        writeRaw(v);
    } else if (name == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(v.c_str())));
    } else if (name == "render-for") {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(v.c_str()));
        int n = 0;
        for (; std::chrono::steady_clock::now() < until; ++n) {
            renderEntry(nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        say("rendered %d", n);
    } else if (name == "cpu") {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        say("cpu %.6f", static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9);
    } else if (name == "timed-exit") {
        const auto t0 = std::chrono::steady_clock::now();
        lib->exit();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Where the stand-in's calls are logged: shows which of them came
        // before the entry returned.
        const char* calls = std::getenv("KZ_FAKE_FREENECT_LOG");
        if (calls != nullptr && *calls != '\0') {
            if (FILE* f = std::fopen(calls, "a")) {
                std::fputs("exit returned\n", f);
                std::fclose(f);
            }
        }
        say("exit-seconds %.6f", seconds);
    } else if (name == "verbose") {
        PROBE(kz_probe_set_log_level)(OF_LOG_VERBOSE);
    } else if (name == "listen") {
        auto& events = *PROBE(kz_probe_events)();
        listenTouch(events.touchDown, "touchDown");
        listenTouch(events.touchMoved, "touchMoved");
        listenTouch(events.touchUp, "touchUp");
        ofAddListener(events.exit, [](const void*, ofEventArgs&) { say("event exit"); });
    } else if (name == "report-at-exit") {
        // Registered before init, so it runs after the library's handler.
        std::atexit(reportAtExit);
    } else {
        fail("unknown step " + s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fail("usage: lifecycle_driver LIB STEP...");
    }
    // replay must come before the library is loaded.
    int i = 2;
    for (; i < argc && std::strncmp(argv[i], "replay=", 7) == 0; ++i) {
        step(argv[i]);
    }
    lib = std::make_unique<kzhost::AppLibrary>(argv[1]);
    for (; i < argc; ++i) {
        step(argv[i]);
    }
    return 0;
}
