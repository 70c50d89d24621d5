// Benchmark 3: one whole frame through the application library's render entry
// while the sensor streams (update with the depth texture upload, clear,
// screen setup, draw with the mask upload and the text line), against a bare
// frame that does only the GL work no frame can do without: the clear, the two
// 640 x 480 luminance uploads and one textured quad. Both run in the same
// context, in the same process, interleaved; each ends with glFinish so the
// GPU's work (llvmpipe's rasteriser threads) is inside the time.
// Benchmark 4's allocations per whole frame come from the same frames.
//
// A process of its own: Debian's fakenect replays once per process, and
// kz_bench's conversion benchmark already uses that replay.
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

// The recorded scenes of data/; bench/ has a scenes.h of its own.
#include <scenes.h>

#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <libfreenect.h>
#include <unistd.h>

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
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPixels = kWidth * kHeight;

constexpr int kIterations = 100;  // frames per repetition, each side
constexpr int kDistinct = 8;      // distinct recorded frames, replayed in turn
// The replay's gap between frames: longer than a rendered frame (about 1 ms),
// so that the worker, having just delivered, sleeps through the timed frame
// rather than reading its next file beside it, on both sides alike.
constexpr double kGapSeconds = 0.002;
// A minute of replay; scripts/bench.sh's run takes about ten seconds of it.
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

void removeTree(const std::string& dir) {
    if (dir.empty()) {
        return;
    }
    const std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "kz_frame_bench: could not remove %s\n", dir.c_str());
    }
}

// kDistinct frames of the demo scene (an arm crossing the bands), and an index
// that replays them in turn every kGapSeconds through symbolic links, since
// the replay takes each frame's time from its file name.
std::string writeRecording() {
    char tmpl[] = "/tmp/kz-frame-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        throw std::runtime_error("cannot make a folder for the recording");
    }
    const std::string dir = tmpl;
    std::vector<unsigned char> bytes(static_cast<size_t>(kPixels) * 2);
    for (int j = 0; j < kDistinct; ++j) {
        const scenes::Frame f = scenes::makeFrame("demo", j * 90 / kDistinct, 90);
        for (size_t p = 0; p < f.size(); ++p) {
            bytes[2 * p] = static_cast<unsigned char>(f[p] & 0xff);
            bytes[2 * p + 1] = static_cast<unsigned char>(f[p] >> 8);
        }
        const std::string path = dir + "/frame-" + std::to_string(j) + ".pgm";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            throw std::runtime_error("cannot write " + path);
        }
        std::fputs("P5 640 480 65535\n", out);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    std::string index;
    for (int k = 0; k < kEntries; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "d-%.6f-%u-%06d.pgm", 1.0 + k * kGapSeconds, 1000u + static_cast<unsigned>(k),
                      k);
        const std::string target = "frame-" + std::to_string(k % kDistinct) + ".pgm";
        if (symlink(target.c_str(), (dir + "/" + name).c_str()) != 0) {
            throw std::runtime_error("cannot link " + dir + "/" + name);
        }
        index += name;
        index += '\n';
    }
    std::FILE* out = std::fopen((dir + "/INDEX.txt").c_str(), "w");
    if (out == nullptr) {
        throw std::runtime_error("cannot write the index");
    }
    std::fwrite(index.data(), 1, index.size(), out);
    std::fclose(out);
    return dir;
}

// What the bare frame uploads: bytes like the Depth image and the mask of the
// recorded frames (the cost of an upload does not depend on them).
struct BareImages {
    std::vector<unsigned char> depth;
    std::vector<unsigned char> mask;
};

struct Stage {
    std::string error;  // set when the stage could not be built
    std::string recording;
    std::unique_ptr<hostgl::GlContext> gl;
    std::unique_ptr<kzhost::AppLibrary> app;
    bool exited = false;

    GLuint bareTextures[2] = {0, 0};
    std::vector<BareImages> bare;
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
    removeTree(theStage->recording);
}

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
    for (int j = 0; j < kDistinct; ++j) {
        const scenes::Frame f = scenes::makeFrame("demo", j * 90 / kDistinct, 90);
        BareImages im{std::vector<unsigned char>(kPixels), std::vector<unsigned char>(kPixels)};
        for (int i = 0; i < kPixels; ++i) {
            const int r = f[static_cast<size_t>(i)];
            im.depth[static_cast<size_t>(i)] = static_cast<unsigned char>(r >= 2047 ? 0 : 255 - r / 8);
            im.mask[static_cast<size_t>(i)] = r <= 755 || r >= 1093 ? 255 : 0;
        }
        s.bare.push_back(std::move(im));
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
        s.gl = std::make_unique<hostgl::GlContext>(kWidth, kHeight);
        s.app = std::make_unique<kzhost::AppLibrary>(KZ_APP_LIBRARY);
        s.app->onLoad();
        s.app->setAppName("kinectzones");
        s.app->init();
        std::atexit(endStage);
        s.app->setup(kWidth, kHeight);
        s.app->onSurfaceCreated();
        s.app->resize(kWidth, kHeight);
        makeBareTextures(s);
        // A first frame outside the measurements: builds the font texture.
        s.app->render();
        glFinish();
        if (handleCallback.load() == nullptr) {
            s.error = "the library never registered a depth callback (no sensor opened)";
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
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
    state.counters["frame_median_ns"] = median(ns);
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

void bareFrame(benchmark::State& state) {
    Stage& s = stage();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    // The projection is the one the rendered frames set up (pixel units, origin
    // top left; the stage rendered one): the bare frame sets none itself. Its
    // quad, the mask's, is laid out here, outside the timing.
    const GLfloat vertices[] = {0, 0, kWidth, 0, 0, kHeight, kWidth, kHeight};
    const GLfloat s0 = 1.0f / 1024, t0 = 1.0f / 512;
    const GLfloat s1 = (kWidth - 1.0f) / 1024, t1 = (kHeight - 1.0f) / 512;
    const GLfloat texCoords[] = {s0, t0, s1, t0, s0, t1, s1, t1};
    std::vector<double> ns;
    FrameAllocations allocations;
    int k = 0;
    for (auto _ : state) {
        if (!awaitNewFrame()) {
            state.SkipWithError("the replay stopped delivering frames");
            break;
        }
        const BareImages& im = s.bare[static_cast<size_t>(k++ % kDistinct)];
        bench::startCountingAllocations();
        const Clock::time_point a = Clock::now();
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(100.0f / 255, 100.0f / 255, 100.0f / 255, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, s.bareTextures[0]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_LUMINANCE, GL_UNSIGNED_BYTE, im.depth.data());
        glBindTexture(GL_TEXTURE_2D, s.bareTextures[1]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_LUMINANCE, GL_UNSIGNED_BYTE, im.mask.data());
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_TEXTURE_2D);
        glFinish();
        const Clock::time_point b = Clock::now();
        countFrameAllocations(bench::stopCountingAllocations(), allocations);
        const double t = std::chrono::duration<double, std::nano>(b - a).count();
        ns.push_back(t);
        state.SetIterationTime(t * 1e-9);
    }
    finish(state, ns, allocations);
}

double largest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

const bool registered = [] {
    // A fixed number of frames: the replay is a stream in real time.
    benchmark::RegisterBenchmark("frame/rendered", renderedFrame)
        ->Iterations(kIterations)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("max", largest);
    benchmark::RegisterBenchmark("frame/bare", bareFrame)
        ->Iterations(kIterations)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("max", largest);
    bench::addRatio({"3", "rendered frame vs bare frame (Mesa GLES 1.1, streaming)",
                     {"frame/rendered", "frame_median_ns"},
                     {"frame/bare", "frame_median_ns"},
                     1.25});
    // The text line's string is the one allowed; the driver's own are not the
    // application's (the bare frame shows how many it makes).
    bench::addAllocations({"4", "allocations per rendered frame, app and platform", "frame/rendered", 1});
    return true;
}();

}  // namespace
