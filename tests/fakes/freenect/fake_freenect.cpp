// A stand-in libfreenect (SONAME libfreenect.so.0.5) for the paths a machine
// with a real Kinect cannot produce on demand. A test selects it at load time
// with LD_LIBRARY_PATH, as Debian's replay library is selected, and picks its
// behaviour with environment variables, read when freenect_init runs:
//
//   KZ_FAKE_FREENECT        init-fail        freenect_init fails
//                           no-device        no Kinect in the device list
//                           open-fail        the device cannot be opened
//                           stream (default) one frame per event call, ~100 a second
//                           fail-mid-stream  KZ_FAKE_FREENECT_FRAMES frames (default 3),
//                                            then every event call fails at once
//                           fast             one frame per event call, ~1000 a second
//                           stall            KZ_FAKE_FREENECT_FRAMES frames (default 1),
//                                            then event calls deliver nothing and
//                                            return only at their timeout
//                           exit-mid-stream  KZ_FAKE_FREENECT_FRAMES frames (default 3),
//                                            then the next event call waits
//                                            KZ_FAKE_FREENECT_EXIT_MS (default 200),
//                                            says so on stderr and calls exit(1), as
//                                            the replay library does with a bad file
//   KZ_FAKE_FREENECT_LOG    file to which every call is appended as one line,
//                           e.g. "freenect_set_led 1" (read on every call); "-"
//                           for standard error, in order with the caller's log
//
// Depth frame k (from 0) holds at index i the word w = (k + i) % 4096, except
// that a w of 2048 and above becomes w + 2048 + (i & 0xc000) where bit 13 of i
// is set: every raw value, and words above 2047 as a corrupt frame would carry
// them, from 4096 up too, with low bits that look like readings. Video frames,
// when a video stream runs, hold the byte k % 256.
#include <libfreenect.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class Mode { initFail, noDevice, openFail, stream, failMidStream, fast, stall, exitMidStream };

constexpr int width = 640;
constexpr int height = 480;

std::mutex logMutex;

void logCall(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

void logCall(const char* fmt, ...) {
    std::lock_guard<std::mutex> guard(logMutex);
    const char* path = std::getenv("KZ_FAKE_FREENECT_LOG");
    if (path == nullptr || *path == '\0') {
        return;
    }
    if (std::strcmp(path, "-") == 0) {
        char line[256];
        va_list args;
        va_start(args, fmt);
        const int n = std::vsnprintf(line, sizeof line - 1, fmt, args);
        va_end(args);
        if (n > 0) {
            const size_t len = static_cast<size_t>(n) < sizeof line - 1 ? static_cast<size_t>(n) : sizeof line - 2;
            line[len] = '\n';
            // One write, so that the line stays whole among the caller's.
            if (::write(2, line, len + 1) < 0) {
                return;
            }
        }
        return;
    }
    std::FILE* f = std::fopen(path, "a");
    if (f == nullptr) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    std::vfprintf(f, fmt, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
}

Mode modeFromEnvironment() {
    const char* m = std::getenv("KZ_FAKE_FREENECT");
    const std::string s = m != nullptr ? m : "";
    if (s == "init-fail") return Mode::initFail;
    if (s == "no-device") return Mode::noDevice;
    if (s == "open-fail") return Mode::openFail;
    if (s == "fail-mid-stream") return Mode::failMidStream;
    if (s == "fast") return Mode::fast;
    if (s == "stall") return Mode::stall;
    if (s == "exit-mid-stream") return Mode::exitMidStream;
    return Mode::stream;
}

int framesFromEnvironment(int fallback) {
    const char* n = std::getenv("KZ_FAKE_FREENECT_FRAMES");
    return n != nullptr && *n != '\0' ? std::atoi(n) : fallback;
}

long timeoutMicroseconds(const timeval* t) {
    return t == nullptr ? 0 : static_cast<long>(t->tv_sec) * 1000000L + static_cast<long>(t->tv_usec);
}

}  // namespace

struct _freenect_device {
    freenect_context* ctx = nullptr;
    void* user = nullptr;
    freenect_depth_cb depthCb = nullptr;
    freenect_video_cb videoCb = nullptr;
    void* depthBuffer = nullptr;  // the caller's, if it gave one
    bool depthRunning = false;
    bool videoRunning = false;
    freenect_raw_tilt_state tilt{};
    std::vector<uint16_t> depthFrame = std::vector<uint16_t>(width * height);
    std::vector<unsigned char> videoFrame = std::vector<unsigned char>(width * height * 3);
};

struct _freenect_context {
    Mode mode = Mode::stream;
    int frameLimit = 0;  // fail-mid-stream, stall, exit-mid-stream
    int framesSent = 0;
    freenect_device* device = nullptr;
};

extern "C" {

// Lets a test make sure it runs against this library and not the real one.
__attribute__((visibility("default"))) const char* kz_fake_freenect(void) { return "kz-fake-freenect"; }

int freenect_init(freenect_context** ctx, freenect_usb_context*) {
    const Mode mode = modeFromEnvironment();
    logCall("freenect_init");
    if (mode == Mode::initFail) {
        *ctx = nullptr;
        return -1;
    }
    auto* c = new freenect_context;
    c->mode = mode;
    c->frameLimit = framesFromEnvironment(mode == Mode::stall ? 1 : 3);
    *ctx = c;
    return 0;
}

int freenect_shutdown(freenect_context* ctx) {
    logCall("freenect_shutdown");
    if (ctx == nullptr) {
        return -1;
    }
    delete ctx->device;
    delete ctx;
    return 0;
}

void freenect_set_log_level(freenect_context*, freenect_loglevel level) {
    logCall("freenect_set_log_level %d", static_cast<int>(level));
}

int freenect_num_devices(freenect_context* ctx) {
    const int n = ctx->mode == Mode::noDevice ? 0 : 1;
    logCall("freenect_num_devices -> %d", n);
    return n;
}

int freenect_open_device(freenect_context* ctx, freenect_device** dev, int index) {
    logCall("freenect_open_device %d", index);
    if (ctx->mode == Mode::noDevice || ctx->mode == Mode::openFail || index != 0 || ctx->device != nullptr) {
        return -1;
    }
    ctx->device = new freenect_device;
    ctx->device->ctx = ctx;
    *dev = ctx->device;
    return 0;
}

int freenect_close_device(freenect_device* dev) {
    logCall("freenect_close_device");
    dev->ctx->device = nullptr;
    delete dev;
    return 0;
}

void freenect_set_user(freenect_device* dev, void* user) {
    logCall("freenect_set_user");
    dev->user = user;
}

void* freenect_get_user(freenect_device* dev) { return dev->user; }

void freenect_set_depth_callback(freenect_device* dev, freenect_depth_cb cb) {
    logCall("freenect_set_depth_callback");
    dev->depthCb = cb;
}

void freenect_set_video_callback(freenect_device* dev, freenect_video_cb cb) {
    logCall("freenect_set_video_callback");
    dev->videoCb = cb;
}

int freenect_set_depth_buffer(freenect_device* dev, void* buf) {
    logCall("freenect_set_depth_buffer");
    dev->depthBuffer = buf;
    return 0;
}

freenect_frame_mode freenect_find_depth_mode(freenect_resolution res, freenect_depth_format fmt) {
    logCall("freenect_find_depth_mode %d %d", static_cast<int>(res), static_cast<int>(fmt));
    freenect_frame_mode m{};
    m.resolution = res;
    m.depth_format = fmt;
    const bool ok = res == FREENECT_RESOLUTION_MEDIUM && fmt == FREENECT_DEPTH_11BIT;
    m.bytes = ok ? width * height * 2 : 0;
    m.width = ok ? width : 0;
    m.height = ok ? height : 0;
    m.data_bits_per_pixel = ok ? 11 : 0;
    m.padding_bits_per_pixel = ok ? 5 : 0;
    m.framerate = ok ? 30 : 0;
    m.is_valid = ok ? 1 : 0;
    return m;
}

int freenect_set_depth_mode(freenect_device*, const freenect_frame_mode mode) {
    logCall("freenect_set_depth_mode %d %d", static_cast<int>(mode.resolution), static_cast<int>(mode.depth_format));
    return mode.is_valid ? 0 : -1;
}

freenect_frame_mode freenect_find_video_mode(freenect_resolution res, freenect_video_format fmt) {
    logCall("freenect_find_video_mode %d %d", static_cast<int>(res), static_cast<int>(fmt));
    freenect_frame_mode m{};
    m.resolution = res;
    m.video_format = fmt;
    m.is_valid = res == FREENECT_RESOLUTION_MEDIUM ? 1 : 0;
    return m;
}

int freenect_set_video_mode(freenect_device*, const freenect_frame_mode mode) {
    logCall("freenect_set_video_mode %d %d", static_cast<int>(mode.resolution), static_cast<int>(mode.video_format));
    return mode.is_valid ? 0 : -1;
}

int freenect_start_depth(freenect_device* dev) {
    logCall("freenect_start_depth");
    dev->depthRunning = true;
    return 0;
}

int freenect_stop_depth(freenect_device* dev) {
    logCall("freenect_stop_depth");
    dev->depthRunning = false;
    return 0;
}

int freenect_start_video(freenect_device* dev) {
    logCall("freenect_start_video");
    dev->videoRunning = true;
    return 0;
}

int freenect_stop_video(freenect_device* dev) {
    logCall("freenect_stop_video");
    dev->videoRunning = false;
    return 0;
}

int freenect_set_led(freenect_device*, freenect_led_options option) {
    logCall("freenect_set_led %d", static_cast<int>(option));
    return 0;
}

int freenect_set_tilt_degs(freenect_device* dev, double angle) {
    logCall("freenect_set_tilt_degs %g", angle);
    dev->tilt.tilt_angle = static_cast<int8_t>(angle * 2.0);
    return 0;
}

int freenect_update_tilt_state(freenect_device*) {
    logCall("freenect_update_tilt_state");
    return 0;
}

freenect_raw_tilt_state* freenect_get_tilt_state(freenect_device* dev) {
    logCall("freenect_get_tilt_state");
    return &dev->tilt;
}

double freenect_get_tilt_degs(freenect_raw_tilt_state* state) {
    logCall("freenect_get_tilt_degs");
    return state->tilt_angle / 2.0;
}

void freenect_get_mks_accel(freenect_raw_tilt_state* state, double* x, double* y, double* z) {
    logCall("freenect_get_mks_accel");
    const double g = 9.80665 / FREENECT_COUNTS_PER_G;
    *x = state->accelerometer_x * g;
    *y = state->accelerometer_y * g;
    *z = state->accelerometer_z * g;
}

int freenect_process_events_timeout(freenect_context* ctx, timeval* timeout) {
    logCall("freenect_process_events_timeout");
    const long limitUs = timeoutMicroseconds(timeout);
    long waitUs = 0;
    bool deliver = true;
    switch (ctx->mode) {
    case Mode::fast:
        waitUs = 1000;
        break;
    case Mode::failMidStream:
        if (ctx->framesSent >= ctx->frameLimit) {
            return -1;
        }
        waitUs = 10000;
        break;
    case Mode::exitMidStream:
        if (ctx->framesSent >= ctx->frameLimit) {
            // Long enough for the caller to be rendering or closing meanwhile.
            const char* ms = std::getenv("KZ_FAKE_FREENECT_EXIT_MS");
            std::this_thread::sleep_for(std::chrono::milliseconds(ms != nullptr ? std::atoi(ms) : 200));
            std::fprintf(stderr, "kz-fake-freenect: exiting inside the event call\n");
            std::exit(1);
        }
        waitUs = 10000;
        break;
    case Mode::stall:
        if (ctx->framesSent >= ctx->frameLimit) {
            waitUs = limitUs;
            deliver = false;
        } else {
            waitUs = 10000;
        }
        break;
    default:
        waitUs = 10000;
        break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(waitUs < limitUs ? waitUs : limitUs));

    freenect_device* dev = ctx->device;
    if (!deliver || dev == nullptr) {
        return 0;
    }
    const int k = ctx->framesSent++;
    if (dev->depthRunning && dev->depthCb != nullptr) {
        uint16_t* frame = dev->depthBuffer != nullptr ? static_cast<uint16_t*>(dev->depthBuffer) : dev->depthFrame.data();
        for (int i = 0; i < width * height; ++i) {
            const int w = (k + i) % 4096;
            frame[i] = static_cast<uint16_t>(w >= 2048 && (i & 0x2000) != 0 ? w + 2048 + (i & 0xc000) : w);
        }
        dev->depthCb(dev, frame, static_cast<uint32_t>(k));
    }
    if (dev->videoRunning && dev->videoCb != nullptr) {
        std::memset(dev->videoFrame.data(), k % 256, dev->videoFrame.size());
        dev->videoCb(dev, dev->videoFrame.data(), static_cast<uint32_t>(k));
    }
    return 0;
}

int freenect_process_events(freenect_context* ctx) {
    timeval t{0, 100000};
    return freenect_process_events_timeout(ctx, &t);
}

}  // extern "C"
