#include "ofxKinect.h"

#include "ofLog.h"

#include <libfreenect.h>
#include <math.h>
#include <pthread.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Every text the handle logs.
namespace msg {
const char* const cannotOpen = "ofxKinect: Cannot open, init not called";
const char* const initFailed = "ofxKinect: freenet_init failed";
const char* const devicesFound = "ofxKinect: Number of Devices found: ";
const char* const noDevice = "ofxKinect: Did not find a device";
const char* const openFailed = "ofxKinect: Could not open device";
const char* const inited = "ofxKinect: Inited";
const char* const opened = "ofxKinect: Connection opened";
const char* const closed = "ofxKinect: Connection closed";
}  // namespace msg

constexpr int pixelCount = ofxKinect::width * ofxKinect::height;
constexpr uint16_t noReading = 2047;  // the sensor's raw word for "no reading"

// How long one event call may wait for USB: it bounds how late the worker sees
// a stop request. libfreenect's replay library ignores it and sleeps for the
// recorded gap between frames instead.
constexpr long eventTimeoutUs = 20000;
// Pause after an event call that failed, e.g. every call once a replay has
// ended: the worker keeps polling without spinning a core, and the replay
// library's line for each such call comes about once a second at most. It
// doubles with each failed call in a row, and a call that succeeds resets it.
constexpr auto firstBackoff = std::chrono::milliseconds(50);
constexpr auto longestBackoff = std::chrono::milliseconds(1000);

// Raw reading to distance in cm, 0 for no reading; one entry per clamped word.
using DistanceTable = std::array<float, noReading + 1>;

// The depth byte of a clamped reading, nearer is brighter, 0 for no reading:
// computed rather than looked up, so the conversion loop vectorises.
inline unsigned char depthByte(unsigned r) { return static_cast<unsigned char>(r >= noReading ? 0 : 255 - r / 8); }

// Built once per process, on first use. Each step is in single precision and
// the file is compiled without contraction, so the entries are the same on
// every build.
const DistanceTable& distanceTable() {
    static const DistanceTable t = [] {
        DistanceTable x{};
        for (int r = 0; r < noReading; ++r) {
            const float f = static_cast<float>(r);
            x[static_cast<size_t>(r)] = 100.0f * (0.1236f * tanf(f / 2842.5f + 1.1863f) - 0.037f);
        }
        x[noReading] = 0.0f;
        return x;
    }();
    return t;
}

inline uint16_t clampRaw(uint16_t raw) { return raw > noReading ? noReading : raw; }

}  // namespace

// The first handle builds the table here, where the app is constructed (the
// init entry), so that the first update on the GL thread converts at the cost
// of every later one and no frame waits for 2,047 tangents.
ofxKinect::ofxKinect() { distanceTable(); }

ofxKinect::~ofxKinect() {
    close();
    clear();
    // Only the worker itself can still find its thread here: it is ending the
    // process from inside the event call and never comes back to the loop.
    if (onWorker() && worker.joinable()) {
        worker.detach();
    }
}

float ofxKinect::rawToCentimeters(uint16_t raw) { return distanceTable()[clampRaw(raw)]; }

unsigned char ofxKinect::rawToDepthByte(uint16_t raw) { return depthByte(clampRaw(raw)); }

void ofxKinect::convertFrame(const uint16_t* __restrict raw, float* __restrict distance,
                             unsigned char* __restrict depth) {
    // The buffers never overlap; saying so lets the compiler vectorise
    // everything but the distance lookup, which is most of a frame's time on
    // the GL thread otherwise.
    const float* __restrict table = distanceTable().data();
    for (int i = 0; i < pixelCount; ++i) {
        const unsigned r = clampRaw(raw[i]);
        distance[i] = table[r];
        depth[i] = depthByte(r);
    }
}

bool ofxKinect::init(bool infrared, bool setUseTexture, bool useRGBCamera) {
    clear();

    bInfrared = infrared;
    bUseTexture = setUseTexture;
    bUseRGBCamera = useRGBCamera;

    const int videoBytes = pixelCount * (bInfrared ? 1 : 3);
    depthPixels.reset(new unsigned char[pixelCount]());
    depthPixelsRaw.reset(new uint16_t[pixelCount]());
    depthPixelsBack.reset(new uint16_t[pixelCount]());
    distancePixels.reset(new float[pixelCount]());
    videoPixels.reset(new unsigned char[videoBytes]());
    videoPixelsBack.reset(new unsigned char[videoBytes]());

    if (bUseTexture) {
        depthTex.allocate(width, height, OF_TEX_LUMINANCE);
        videoTex.allocate(width, height, bInfrared ? OF_TEX_LUMINANCE : OF_TEX_RGB);
        ofRegisterGLResource(this);
    }

    bInited = true;
    ofLog(OF_LOG_VERBOSE, msg::inited);
    return true;
}

void ofxKinect::clear() {
    // The worker writes into the back buffers: it must be gone before they are.
    close();
    if (onWorker()) {
        // The process is ending from inside the event call: the GL thread may
        // still read the buffers and owns the textures, and the context is
        // the one whose event call is in progress. All stays as it is.
        return;
    }
    releaseContext();

    depthPixels.reset();
    depthPixelsRaw.reset();
    depthPixelsBack.reset();
    distancePixels.reset();
    videoPixels.reset();
    videoPixelsBack.reset();

    ofUnregisterGLResource(this);
    depthTex.clear();
    videoTex.clear();
    bNeedsUpdate = false;
    bNeedsVideoUpdate = false;
    bInited = false;
}

void ofxKinect::releaseContext() {
    if (kinectContext != nullptr) {
        freenect_shutdown(kinectContext);
        kinectContext = nullptr;
    }
}

void ofxKinect::setUseRGBCamera(bool use) { bUseRGBCamera = use; }

void ofxKinect::setVerbose(bool verbose) { bVerbose = verbose; }

bool ofxKinect::open() {
    if (!bInited) {
        ofLog(OF_LOG_WARNING, msg::cannotOpen);
        return false;
    }
    // A second open ends the first connection, and the context of an earlier
    // failed open, rather than leaking them.
    close();
    releaseContext();

    if (freenect_init(&kinectContext, nullptr) < 0) {
        kinectContext = nullptr;
        ofLog(OF_LOG_ERROR, msg::initFailed);
        return false;
    }

    const int count = freenect_num_devices(kinectContext);
    ofLog(OF_LOG_VERBOSE, msg::devicesFound + std::to_string(count));
    if (count < 1) {
        ofLog(OF_LOG_ERROR, msg::noDevice);
        return false;
    }

    if (freenect_open_device(kinectContext, &kinectDevice, 0) < 0) {
        kinectDevice = nullptr;
        ofLog(OF_LOG_ERROR, msg::openFailed);
        return false;
    }
    // Frames go to the handle that opened the device.
    freenect_set_user(kinectDevice, this);

    threadRunning = true;
    {
        // The worker starts under this lock, so the thread object is in place
        // before the worker itself can read it (the destructor on the worker).
        std::lock_guard<std::mutex> guard(stopLock);
        worker = std::thread(&ofxKinect::threadedFunction, this);
    }
    pthread_setname_np(worker.native_handle(), "ofxKinect");
    return true;
}

bool ofxKinect::onWorker() const { return workerThread.load() == std::this_thread::get_id(); }

void ofxKinect::markStop() {
    {
        // Under the wait's mutex, so that a worker about to wait sees it.
        std::lock_guard<std::mutex> guard(stopLock);
        threadRunning = false;
    }
    stopSignal.notify_all();
}

void ofxKinect::rest(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> guard(stopLock);
    stopSignal.wait_for(guard, pause, [this] { return !threadRunning; });
}

void ofxKinect::close() {
    markStop();
    if (onWorker()) {
        return;  // a thread cannot join itself; the loop ends at its next test
    }
    if (worker.joinable()) {
        worker.join();
        // The worker closed the device and shut the context down.
        kinectDevice = nullptr;
        kinectContext = nullptr;
    }
}

bool ofxKinect::isConnected() const { return threadRunning; }

void ofxKinect::threadedFunction() {
    {
        std::lock_guard<std::mutex> guard(stopLock);
        workerThread = std::this_thread::get_id();
    }
    freenect_device* dev = kinectDevice;
    freenect_context* ctx = kinectContext;

    freenect_set_led(dev, LED_GREEN);
    freenect_set_depth_mode(dev, freenect_find_depth_mode(FREENECT_RESOLUTION_MEDIUM, FREENECT_DEPTH_11BIT));
    freenect_set_depth_callback(dev, &ofxKinect::depthCallback);
    if (bUseRGBCamera) {
        const freenect_video_format format = bInfrared ? FREENECT_VIDEO_IR_8BIT : FREENECT_VIDEO_RGB;
        freenect_set_video_mode(dev, freenect_find_video_mode(FREENECT_RESOLUTION_MEDIUM, format));
        freenect_set_video_callback(dev, &ofxKinect::videoCallback);
    }
    ofLog(OF_LOG_VERBOSE, msg::opened);
    freenect_start_depth(dev);
    if (bUseRGBCamera) {
        freenect_start_video(dev);
    }

    auto backoff = firstBackoff;
    while (threadRunning) {
        freenect_update_tilt_state(dev);
        freenect_raw_tilt_state* state = freenect_get_tilt_state(dev);
        currentTiltAngleDeg = freenect_get_tilt_degs(state);
        freenect_get_mks_accel(state, &accel[0], &accel[1], &accel[2]);

        timeval timeout{0, eventTimeoutUs};
        if (freenect_process_events_timeout(ctx, &timeout) < 0) {
            rest(backoff);
            backoff = std::min(backoff * 2, longestBackoff);
        } else {
            backoff = firstBackoff;
        }
    }

    freenect_set_tilt_degs(dev, 0);
    freenect_update_tilt_state(dev);
    freenect_stop_depth(dev);
    if (bUseRGBCamera) {
        freenect_stop_video(dev);
    }
    freenect_set_led(dev, LED_YELLOW);
    freenect_close_device(dev);
    freenect_shutdown(ctx);
    ofLog(OF_LOG_VERBOSE, msg::closed);
    workerThread = std::thread::id();
}

void ofxKinect::depthCallback(freenect_device* dev, void* data, uint32_t) {
    auto* self = static_cast<ofxKinect*>(freenect_get_user(dev));
    std::lock_guard<std::mutex> guard(self->lock);
    // The frame need not be aligned for uint16_t (the replay library hands
    // out odd addresses): copy bytes.
    std::memcpy(self->depthPixelsBack.get(), data, sizeof(uint16_t) * pixelCount);
    self->bNeedsUpdate = true;
}

void ofxKinect::videoCallback(freenect_device* dev, void* data, uint32_t) {
    auto* self = static_cast<ofxKinect*>(freenect_get_user(dev));
    std::lock_guard<std::mutex> guard(self->lock);
    // Infrared frames are 640 x 488; the first 480 rows are kept.
    std::memcpy(self->videoPixelsBack.get(), data, static_cast<size_t>(pixelCount) * (self->bInfrared ? 1 : 3));
    self->bNeedsVideoUpdate = true;
}

void ofxKinect::update() {
    if (!bInited) {
        return;
    }
    if (bNeedsUpdate) {
        {
            std::lock_guard<std::mutex> guard(lock);
            // The worker overwrites the whole back buffer with each frame, so
            // the older frame it now holds is never seen again.
            std::swap(depthPixelsRaw, depthPixelsBack);
            bNeedsUpdate = false;
        }
        convertFrame(depthPixelsRaw.get(), distancePixels.get(), depthPixels.get());
        if (bUseTexture) {
            depthTex.loadData(depthPixels.get(), width, height);
        }
    }
    if (bNeedsVideoUpdate) {
        {
            std::lock_guard<std::mutex> guard(lock);
            std::swap(videoPixels, videoPixelsBack);
            bNeedsVideoUpdate = false;
        }
        if (bUseTexture) {
            videoTex.loadData(videoPixels.get(), width, height);
        }
    }
}

void ofxKinect::reloadTexture() {
    if (!bUseTexture || depthPixels == nullptr) {
        return;
    }
    depthTex.forget();
    videoTex.forget();
    depthTex.allocate(width, height, OF_TEX_LUMINANCE);
    videoTex.allocate(width, height, bInfrared ? OF_TEX_LUMINANCE : OF_TEX_RGB);
    depthTex.loadData(depthPixels.get(), width, height);
}

void ofxKinect::listTextures(std::vector<const ofTexture*>& out) const {
    if (depthTex.bAllocated()) {
        out.push_back(&depthTex);
    }
    if (videoTex.bAllocated()) {
        out.push_back(&videoTex);
    }
}

float* ofxKinect::getDistancePixels() { return distancePixels.get(); }

unsigned char* ofxKinect::getDepthPixels() { return depthPixels.get(); }

ofTexture& ofxKinect::getDepthTextureReference() { return depthTex; }
