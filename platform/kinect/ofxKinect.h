#pragma once

#include "ofGLResources.h"
#include "ofTexture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

struct _freenect_context;
struct _freenect_device;

// The Kinect handle: the sensor connection, the worker thread that drives
// libfreenect's event loop, and the Distance and Depth images.
//
// Threads: init, open, update, close and clear run on the GL thread. The
// worker only copies finished raw frames into the back buffer under `lock` and
// sets the new-frame mark; the Distance and Depth images are written only by
// init and update, so the GL thread reads them without the lock.
//
// The worker itself may end up in close, clear or the destructor: the sensor
// library can exit the process from inside its event call, and the exit
// handler then runs on the worker while the GL thread may still draw. There
// they only mark the stop: no join, and nothing is freed that the GL thread
// or the event call in progress may still use.
class ofxKinect : public ofGLResource {
public:
    static constexpr int width = 640;
    static constexpr int height = 480;

    ofxKinect();
    ~ofxKinect();
    ofxKinect(const ofxKinect&) = delete;
    ofxKinect& operator=(const ofxKinect&) = delete;

    // Frees what the handle holds, records the settings, creates the six
    // zero-filled buffers and, with textures on, the depth and video textures.
    bool init(bool infrared = false, bool setUseTexture = true, bool useRGBCamera = true);
    // Frees the buffers and textures; the handle is no longer inited. Stops a
    // worker that still runs first (it writes into the buffers), and shuts
    // down the context that a failed open left behind. On the worker itself
    // it only marks the stop and frees nothing.
    void clear();

    void setUseRGBCamera(bool use);
    void setVerbose(bool verbose);

    // Opens the first Kinect and starts the worker. False, with the reason in
    // the log, when the handle is not inited or no Kinect can be opened.
    bool open();
    // Stops and joins the worker, which closes the sensor; nothing without one.
    // A back-off wait of the worker ends at once. On the worker itself it
    // only marks the stop: a thread cannot join itself.
    void close();

    // Converts the newest raw frame, if one arrived since the last update,
    // into the Distance and Depth images and uploads the depth texture.
    void update();

    // The Distance image: 640 x 480 floats in cm, 0 for no reading. Null
    // outside init..clear. The handle's own buffer, valid until clear.
    float* getDistancePixels();
    // The Depth image: 640 x 480 bytes, nearer is brighter. Null outside
    // init..clear.
    unsigned char* getDepthPixels();

    ofTexture& getDepthTextureReference();

    // A new GL context: the depth and video textures are made again there,
    // the depth texture with the current Depth image.
    void reloadTexture() override;
    void listTextures(std::vector<const ofTexture*>& out) const override;

    // True while the worker thread runs.
    bool isConnected() const;

    // Conversion of a raw 11-bit reading; words above 2047 count as 2047.
    static float rawToCentimeters(uint16_t raw);
    static unsigned char rawToDepthByte(uint16_t raw);
    // One 640 x 480 frame of raw words into the Distance and Depth images, word
    // for word what the two functions above give: the conversion that update
    // runs. The three buffers must not overlap.
    static void convertFrame(const uint16_t* __restrict raw, float* __restrict distance,
                             unsigned char* __restrict depth);

private:
    void threadedFunction();
    // Both run on the worker, inside libfreenect's event call; the handle is
    // the device's user data, set by open.
    static void depthCallback(_freenect_device* dev, void* data, uint32_t timestamp);
    static void videoCallback(_freenect_device* dev, void* data, uint32_t timestamp);
    // Shuts down a context that a failed open left behind.
    void releaseContext();
    // True on the worker thread while it runs.
    bool onWorker() const;
    // Clears the running mark and wakes a back-off wait.
    void markStop();
    // The worker's wait after a failed event call: `pause`, or until close.
    void rest(std::chrono::milliseconds pause);

    // settings
    bool bInfrared = false;
    bool bUseTexture = true;
    bool bUseRGBCamera = true;
    bool bVerbose = false;
    bool bInited = false;

    // Buffers, owned; null outside init..clear. The worker touches only the
    // two back buffers, and only under `lock`; update swaps a back buffer with
    // its front partner under `lock` and converts outside it.
    std::unique_ptr<unsigned char[]> depthPixels;      // Depth image
    std::unique_ptr<uint16_t[]> depthPixelsRaw;        // newest raw frame, converted by update
    std::unique_ptr<uint16_t[]> depthPixelsBack;       // written by the worker under lock
    std::unique_ptr<float[]> distancePixels;           // Distance image
    std::unique_ptr<unsigned char[]> videoPixels;      // newest video frame
    std::unique_ptr<unsigned char[]> videoPixelsBack;  // written by the worker under lock

    ofTexture depthTex;
    ofTexture videoTex;

    // Set by open on the GL thread before the worker starts; the worker closes
    // and shuts them down at its end, and close clears them after the join.
    _freenect_context* kinectContext = nullptr;
    _freenect_device* kinectDevice = nullptr;

    std::mutex lock;
    std::thread worker;
    std::atomic<bool> threadRunning{false};
    // Set by the worker itself, for as long as it runs: a handle's own
    // variable rather than a thread_local, whose dynamic TLS in this shared
    // library LeakSanitizer's scan at exit trips over.
    std::atomic<std::thread::id> workerThread{};
    // The worker's back-off wait, which close interrupts.
    std::mutex stopLock;
    std::condition_variable stopSignal;
    std::atomic<bool> bNeedsUpdate{false};
    std::atomic<bool> bNeedsVideoUpdate{false};

    // The sensor's tilt angle (degrees) and accelerometer (m/s^2) as the
    // worker's poll last read them. Members rather than the poll's locals:
    // they are the handle's record of the sensor's state, which the worker
    // writes into the handle as it does the frames, though nothing reads them.
    // Written by the worker only; every write has happened once close has
    // joined it.
    double currentTiltAngleDeg = 0.0;
    double accel[3] = {0.0, 0.0, 0.0};
};
