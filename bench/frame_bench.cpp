// Benchmark 3: one whole frame through the application library's render entry
// while the sensor streams (update with the depth texture upload, clear,
// screen setup, draw with the mask upload and the text line), against the GL
// work that such a frame must do whatever code does it, and our own per-frame
// work measured alone. All run in the same context, in the same process,
// interleaved; each GL side ends with glFinish so the GPU's work (llvmpipe's
// rasteriser threads) is inside the time.
//   frame/bare         the clear, the two 640 x 480 luminance uploads (the
//                      Depth image and the mask) and the mask's quad
//   frame/prescribed   that, and the text line's draw: one blended quad per
//                      character of a 62-character line from a nearest-
//                      filtered luminance-alpha atlas, in one draw call
//   frame/ours         our code alone: the frame conversion, the analysis and
//                      the text line's formatting
// The rendered frame may cost the prescribed frame and our own work, with
// some slack (kOursSlack); so the row fails when the frame path gets slower,
// not because of what the GL work costs on this machine.
// Benchmark 4's allocations per whole frame come from the same frames.
//
// A process of its own: Debian's fakenect replays once per process, and
// kz_bench's conversion benchmark already uses that replay. frame/ours links
// the Kinect handle's code, and with it libfreenect: that must be the replay
// library (scripts/bench.sh puts it on the library path), so that the
// application's library binds to the same one.
//
// Two seams of the library are watched from here, both by symbols that this
// executable exports (frame_bench.dynlist) so that the library binds to them
// first and they forward to the real ones:
//   glTexSubImage2D              counts the uploads of a frame: a rendered
//                                frame must upload the converted Depth image
//                                and then the mask, two per frame;
//   freenect_set_depth_callback  wraps the handle's depth callback to count
//                                the frames the replay has delivered.
#include "alloc_count.h"
#include "applib.h"
#include "bench_table.h"
#include "glcontext.h"
#include "median.h"

#include "ofxKinect.h"
#include "scenes.h"
#include "scratch.h"
#include "zones.h"

#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <libfreenect.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPixels = kWidth * kHeight;

constexpr int kIterations = 100;  // frames per repetition, each side
// The rendered frame may cost the prescribed one plus this many times our own
// work measured alone: inside the frame that work shares the caches with the
// uploads, the platform's own bookkeeping (GL state, the glyphs' layout) comes
// on top, and the GL figures swing by a few hundred microseconds with the
// machine's load. Measured on a machine shared with other builds: 0.6 to 1.8
// times over eight runs; two extra conversions per frame made it 2.0.
constexpr double kOursSlack = 2.0;
constexpr int kLineLength = 62;  // the text line of a frame whose counts are all single digits
constexpr int kDistinct = 8;     // distinct recorded frames, replayed in turn
// The replay's gap between frames: well beyond a rendered frame (about 1 ms,
// 2 to 3 ms on a loaded machine), so that the worker, having just delivered,
// sleeps through the timed frame rather than reading its next file and taking
// the handle's lock beside it, on every side alike.
constexpr double kGapSeconds = 0.004;
// Two minutes of replay; scripts/bench.sh's run takes about thirty seconds of it.
constexpr int kEntries = 30000;

// ---- the two seams ----------------------------------------------------------

// GL thread only: the library makes GL calls only there.
int uploads = 0;
const void* firstUpload = nullptr;

std::atomic<long> delivered{0};
std::atomic<freenect_depth_cb> handleCallback{nullptr};

void countingDepthCallback(freenect_device* dev, void* data, uint32_t timestamp) {
    const freenect_depth_cb cb = handleCallback.load();
    if (cb != nullptr) {
        cb(dev, data, timestamp);
    }
    // After the handle's callback: the frame is in its back buffer and marked.
    delivered.fetch_add(1);
}

template <typename Fn>
Fn next(const char* name) {
    void* p = dlsym(RTLD_NEXT, name);
    if (p == nullptr) {
        std::fprintf(stderr, "kz_frame_bench: no %s after this program\n", name);
        std::abort();
    }
    return reinterpret_cast<Fn>(p);
}

}  // namespace

extern "C" {

void glTexSubImage2D(GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty, const void* p) {
    static const auto real = next<void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)>(
        "glTexSubImage2D");
    if (w == kWidth && h == kHeight && f == GL_LUMINANCE) {
        if (uploads++ == 0) {
            firstUpload = p;
        }
    }
    real(t, l, x, y, w, h, f, ty, p);
}

void freenect_set_depth_callback(freenect_device* dev, freenect_depth_cb cb) {
    static const auto real = next<void (*)(freenect_device*, freenect_depth_cb)>("freenect_set_depth_callback");
    handleCallback = cb;
    real(dev, cb != nullptr ? &countingDepthCallback : nullptr);
}

}  // extern "C"

namespace {

// ---- the stage: a recording, a GL surface, the library set up on it ----------

// kDistinct frames of the demo scene (an arm crossing the bands), replayed in
// turn every kGapSeconds.
std::string writeRecording() {
    const std::string dir = bench::makeScratchDir("frame-bench");
    if (dir.empty()) {
        throw std::runtime_error("cannot make a folder for the recording");
    }
    scenes::Recording r;
    r.scene = "demo";
    r.frames = kDistinct;
    r.intervalSeconds = kGapSeconds;
    r.entries = kEntries;
    std::string error;
    if (!scenes::writeRecording(dir, r, error)) {
        bench::removeScratchDir(dir);
        throw std::runtime_error(error);
    }
    return dir;
}

// One recorded frame: its raw words, and the Depth image and mask that the
// Kinect handle's conversion and the analysis make of it, which the bare
// frames upload.
struct RecordedFrame {
    scenes::Frame raw;
    std::vector<unsigned char> depth;
    std::vector<unsigned char> mask;
};

// Where frame/ours writes, as the handle and the mask image hold it.
struct OursImages {
    std::vector<float> distance = std::vector<float>(kPixels);
    std::vector<unsigned char> depth = std::vector<unsigned char>(kPixels);
    std::vector<unsigned char> mask = std::vector<unsigned char>(kPixels);
};

struct Stage {
    std::string error;  // set when the stage could not be built
    std::string recording;
    std::unique_ptr<kzhost::GlContext> gl;
    std::unique_ptr<kzhost::AppLibrary> app;
    bool exited = false;

    GLuint bareTextures[2] = {0, 0};
    GLuint atlas = 0;  // the prescribed frame's glyph atlas
    std::vector<RecordedFrame> frames;
    OursImages ours;
};

Stage* theStage = nullptr;

// Registered after the library's init, so it runs before the library's own
// exit handler: the exit entry first, on this thread with the context
// current, as the Java side does, then the handler's second exit.
void endStage() {
    if (theStage == nullptr) {
        return;
    }
    if (theStage->app && !theStage->exited) {
        theStage->app->exit();
        theStage->exited = true;
    }
    bench::removeScratchDir(theStage->recording);
}

constexpr int kAtlasSize = 128;  // as the platform's font atlas: 16 x 8 cells of 8 x 16

void makeBareTextures(Stage& s) {
    glGenTextures(2, s.bareTextures);
    for (GLuint id : s.bareTextures) {
        // As the platform makes its luminance textures: power-of-two storage
        // with the image in the top-left corner, linear filtering.
        glBindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 1024, 512, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // A glyph atlas with every other texel set: the cost of the draw does not
    // depend on the glyphs' shapes.
    std::vector<unsigned char> texels(static_cast<size_t>(kAtlasSize) * kAtlasSize * 2, 0);
    for (size_t i = 0; i < texels.size(); i += 4) {
        texels[i] = 255;
        texels[i + 1] = 255;
    }
    glGenTextures(1, &s.atlas);
    glBindTexture(GL_TEXTURE_2D, s.atlas);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, kAtlasSize, kAtlasSize, 0, GL_LUMINANCE_ALPHA,
                 GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The recorded frames, with the images the application makes of them.
void makeFrames(Stage& s) {
    std::vector<float> distance(kPixels);
    for (int j = 0; j < kDistinct; ++j) {
        RecordedFrame f{scenes::makeFrame("demo", j, kDistinct), std::vector<unsigned char>(kPixels),
                        std::vector<unsigned char>(kPixels)};
        ofxKinect::convertFrame(f.raw.data(), distance.data(), f.depth.data());
        zones::analyseFrame(distance.data(), f.mask.data());
        s.frames.push_back(std::move(f));
    }
}

Stage& stage() {
    if (theStage != nullptr) {
        return *theStage;
    }
    theStage = new Stage;  // lives to the end of the process, as the library's state does
    Stage& s = *theStage;
    try {
        s.recording = writeRecording();
        kzhost::useFakenect(s.recording);
        s.gl = std::make_unique<kzhost::GlContext>(kWidth, kHeight);
        s.app = std::make_unique<kzhost::AppLibrary>(KZ_APP_LIBRARY);
        s.app->onLoad();
        s.app->setAppName("kinectzones");
        s.app->init();
        std::atexit(endStage);
        s.app->setup(kWidth, kHeight);
        s.app->onSurfaceCreated();
        s.app->resize(kWidth, kHeight);
        makeBareTextures(s);
        makeFrames(s);
        // A first frame outside the measurements: builds the font texture.
        s.app->render();
        glFinish();
        if (handleCallback.load() == nullptr) {
            s.error =
                "the library never registered a depth callback (no sensor opened): run under Debian's fakenect "
                "replay library (see scripts/bench.sh)";
        }
    } catch (const std::exception& e) {
        s.error = e.what();
    }
    return s;
}

// Waits until the replay has delivered two frames after the call: the second
// of them was copied and marked entirely after the last frame's update, so
// the next render has a new frame to convert. The bare side waits the same
// way, so that both find the worker in the same phase.
bool awaitNewFrame() {
    const long seen = delivered.load();
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(2);
    while (delivered.load() < seen + 2) {
        if (Clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

uint64_t checksum(const void* p, size_t n) {
    // FNV-1a over 8-byte words: cheap, and any change of the image shows.
    uint64_t h = 1469598103934665603ull;
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i + 8 <= n; i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, b + i, 8);
        h = (h ^ w) * 1099511628211ull;
    }
    return h;
}

// Mesa's llvmpipe allocates as it draws, on the calling thread. Its
// allocations are told from the application's and the platform's by the
// module of the code that called the allocator.
bool inDriver(const void* caller) {
    Dl_info info{};
    if (dladdr(caller, &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    const std::string file = info.dli_fname;
    for (const char* part : {"/dri/", "libGL", "libEGL", "libglapi", "libgallium"}) {
        if (file.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Allocations of one frame, after its timing.
struct FrameAllocations {
    long ours = 0;    // the application, the platform, the C++ library
    long driver = 0;  // the GL driver
};

void countFrameAllocations(long total, FrameAllocations& sum) {
    const void* callers[64];
    const int known = bench::countedCallers(callers, 64);
    long driver = 0;
    for (int i = 0; i < known; ++i) {
        driver += inDriver(callers[i]) ? 1 : 0;
    }
    sum.driver += driver;
    sum.ours += total - driver;  // beyond the recorded ones: counted as ours
}

void finish(benchmark::State& state, const std::vector<double>& ns, const FrameAllocations& a) {
    state.counters["frame_median_ns"] = bench::median(ns);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(a.ours), benchmark::Counter::kAvgIterations);
    state.counters["driver_allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(a.driver), benchmark::Counter::kAvgIterations);
}

void renderedFrame(benchmark::State& state) {
    Stage& s = stage();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    std::vector<double> ns;
    FrameAllocations allocations;
    uint64_t previous = 0;
    int unchanged = 0;
    for (auto _ : state) {
        if (!awaitNewFrame()) {
            state.SkipWithError("the replay stopped delivering frames");
            break;
        }
        uploads = 0;
        firstUpload = nullptr;
        bench::startCountingAllocations();
        const Clock::time_point t0 = Clock::now();
        s.app->render();
        glFinish();
        const Clock::time_point t1 = Clock::now();
        countFrameAllocations(bench::stopCountingAllocations(), allocations);
        // The frame converted a new depth frame (its upload comes first, from
        // the handle's update) and uploaded the mask in draw.
        if (uploads != 2 || firstUpload == nullptr) {
            state.SkipWithError(("a rendered frame made " + std::to_string(uploads) +
                                 " full-size uploads, not the depth texture and the mask")
                                    .c_str());
            break;
        }
        const uint64_t sum = checksum(firstUpload, kPixels);
        unchanged += sum == previous ? 1 : 0;
        previous = sum;
        const double t = std::chrono::duration<double, std::nano>(t1 - t0).count();
        ns.push_back(t);
        state.SetIterationTime(t * 1e-9);
    }
    // Consecutive frames are 2 or 3 deliveries apart among kDistinct distinct
    // ones: an unchanged Depth image means the replay repeats itself.
    if (unchanged > static_cast<int>(ns.size()) / 10) {
        state.SkipWithError("the depth image did not change between frames");
        return;
    }
    finish(state, ns, allocations);
}

// The text line's quads: one cell of the built-in font's size (8 x 14) per
// character, in a row where the line stands, six vertices each, with texture
// coordinates of digit cells in the atlas. Laid out once: the layout is the
// platform's work, not GL's; what the draw costs depends on the number and
// size of the quads, not on which glyphs they show.
struct TextQuads {
    std::vector<GLfloat> vertices;
    std::vector<GLfloat> texCoords;
    TextQuads() {
        for (int c = 0; c < kLineLength; ++c) {
            const GLfloat x0 = static_cast<GLfloat>(10 + 8 * c), y0 = 262, x1 = x0 + 8, y1 = y0 + 14;
            const int code = 48 + c % 10;
            const GLfloat s0 = static_cast<GLfloat>((code % 16) * 8) / kAtlasSize;
            const GLfloat t0 = static_cast<GLfloat>((code / 16) * 16) / kAtlasSize;
            const GLfloat s1 = s0 + 8.0f / kAtlasSize, t1 = t0 + 14.0f / kAtlasSize;
            const GLfloat v[] = {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1};
            const GLfloat t[] = {s0, t0, s1, t0, s0, t1, s1, t0, s1, t1, s0, t1};
            vertices.insert(vertices.end(), v, v + 12);
            texCoords.insert(texCoords.end(), t, t + 12);
        }
    }
};

// Times work(frame) once for each new frame of the replay, with the
// allocations it makes: the sides that run without the application.
template <typename Work>
void timeEachFrame(benchmark::State& state, Work work) {
    Stage& s = stage();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    std::vector<double> ns;
    FrameAllocations allocations;
    int k = 0;
    for (auto _ : state) {
        // The same phase of the worker as the rendered side.
        if (!awaitNewFrame()) {
            state.SkipWithError("the replay stopped delivering frames");
            break;
        }
        const RecordedFrame& f = s.frames[static_cast<size_t>(k++ % kDistinct)];
        bench::startCountingAllocations();
        const Clock::time_point a = Clock::now();
        work(f);
        const Clock::time_point b = Clock::now();
        countFrameAllocations(bench::stopCountingAllocations(), allocations);
        const double t = std::chrono::duration<double, std::nano>(b - a).count();
        ns.push_back(t);
        state.SetIterationTime(t * 1e-9);
    }
    finish(state, ns, allocations);
}

// The GL work of a frame without our code: frame/bare, and with the text
// line's draw frame/prescribed.
void glFrame(benchmark::State& state, bool withText) {
    const Stage& s = stage();
    // The projection is the one the rendered frames set up (pixel units, origin
    // top left; the stage rendered one): these frames set none themselves.
    // Their quads are laid out here, outside the timing.
    const GLfloat vertices[] = {0, 0, kWidth, 0, 0, kHeight, kWidth, kHeight};
    const GLfloat s0 = 1.0f / 1024, t0 = 1.0f / 512;
    const GLfloat s1 = (kWidth - 1.0f) / 1024, t1 = (kHeight - 1.0f) / 512;
    const GLfloat texCoords[] = {s0, t0, s1, t0, s0, t1, s1, t1};
    const TextQuads text;
    timeEachFrame(state, [&](const RecordedFrame& f) {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(100.0f / 255, 100.0f / 255, 100.0f / 255, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, s.bareTextures[0]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_LUMINANCE, GL_UNSIGNED_BYTE, f.depth.data());
        glBindTexture(GL_TEXTURE_2D, s.bareTextures[1]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_LUMINANCE, GL_UNSIGNED_BYTE, f.mask.data());
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (withText) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(155.0f / 255, 155.0f / 255, 1.0f, 1.0f);
            glBindTexture(GL_TEXTURE_2D, s.atlas);
            glVertexPointer(2, GL_FLOAT, 0, text.vertices.data());
            glTexCoordPointer(2, GL_FLOAT, 0, text.texCoords.data());
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(text.vertices.size() / 2));
            glDisable(GL_BLEND);
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_TEXTURE_2D);
        glFinish();
    });
}

void bareFrame(benchmark::State& state) { glFrame(state, false); }
void prescribedFrame(benchmark::State& state) { glFrame(state, true); }

// Our own work of a frame, alone, on the recorded frames: what the Kinect
// handle's update converts, what testApp::update analyses, the line that
// testApp::draw formats. No GL.
void oursFrame(benchmark::State& state) {
    OursImages& im = stage().ours;
    size_t length = 0;
    timeEachFrame(state, [&](const RecordedFrame& f) {
        ofxKinect::convertFrame(f.raw.data(), im.distance.data(), im.depth.data());
        const zones::BandCounts c = zones::analyseFrame(im.distance.data(), im.mask.data());
        char line[1024];
        std::snprintf(line, sizeof line, "L %d / D %d / U %d / R %d / dist[200] %f / fps: %f", c.left, c.down, c.up,
                      c.right, static_cast<double>(im.distance[200]), 29.97);
        const std::string text(line);
        benchmark::DoNotOptimize(text.data());
        benchmark::ClobberMemory();
        length += text.size();
    });
    benchmark::DoNotOptimize(length);
}

double largest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

const bool registered = [] {
    // A fixed number of frames: the replay is a stream in real time.
    for (const auto& side : {std::make_pair("frame/rendered", &renderedFrame), std::make_pair("frame/bare", &bareFrame),
                             std::make_pair("frame/prescribed", &prescribedFrame),
                             std::make_pair("frame/ours", &oursFrame)}) {
        benchmark::RegisterBenchmark(side.first, side.second)
            ->Iterations(kIterations)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("max", largest);
    }
    bench::addBudget({"3", "rendered frame vs prescribed GL frame (Mesa GLES 1.1)",
                      {"frame/rendered", "frame_median_ns"},
                      {"frame/prescribed", "frame_median_ns"},
                      {"frame/ours", "frame_median_ns"},
                      kOursSlack});
    // The text line's string is the one allowed; the driver's own are not the
    // application's (the bare frame shows how many it makes).
    bench::addAllocations({"4", "allocations per rendered frame, app and platform", "frame/rendered", 1});
    return true;
}();

}  // namespace
