// The platform's JNI entries: the native methods of cc.openframeworks.OFAndroid
// (all but init, which is the application's). The Java side calls them one at
// a time; setup, render and exit on the thread that owns the GL context.
//
// No entry touches its JNIEnv except setAppName, which reads its string and
// accepts a null env or string (then it keeps the old name).

#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofEvents.h"
#include "ofGLResources.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofUtils.h"
#include "ofxAndroidLifecycle.h"

#include <GLES/gl.h>
#include <jni.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

namespace {

using Phase = ofxAndroidLifecycle::Phase;

// Truncation toward zero, saturating: the Java side may hand over any float,
// and a plain conversion of NaN or of a value beyond int is undefined.
int truncateToInt(float v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483648.0f) {
        return std::numeric_limits<int>::max();
    }
    if (v <= -2147483648.0f) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(v);
}

void frameRateBookkeeping(ofxAndroidLifecycle& s) {
    const float t = ofGetElapsedTimef();
    s.frameRate = ofxAndroidNextFrameRate(s.frameRate, t - s.previousFrameTime);
    s.previousFrameTime = t;
}

ofTouchEventArgs touchArgs(jint id, jfloat x, jfloat y, jfloat pressure) {
    ofTouchEventArgs args;
    args.id = id;
    args.x = x;
    args.y = y;
    args.pressure = pressure;
    return args;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    ofxAndroidGetLifecycle().javaVM = vm;
    return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_setAppName(JNIEnv* env, jobject, jstring name) {
    if (env == nullptr || name == nullptr) {
        return;
    }
    const char* utf = env->GetStringUTFChars(name, nullptr);
    if (utf == nullptr) {
        return;  // out of memory: the JVM has an exception pending
    }
    ofxAndroidGetLifecycle().appName = utf;
    env->ReleaseStringUTFChars(name, utf);
}

// Width and height are the surface's; the size that counts comes with resize.
JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_setup(JNIEnv*, jobject, jint, jint) {
    ofLog(OF_LOG_NOTICE, "setup");
    ofxAndroidLifecycle& s = ofxAndroidGetLifecycle();
    std::lock_guard<std::mutex> entry(s.entryLock);
    if (s.exitBegun.load() || s.app == nullptr) {
        return;
    }
    // Before setup starts the Kinect worker, which may begin the process's end.
    s.glThread = std::this_thread::get_id();
    s.app->setup();
    s.phase = Phase::setUp;
}

JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_resize(JNIEnv*, jobject, jint w, jint h) {
    ofxAndroidLifecycle& s = ofxAndroidGetLifecycle();
    s.surfaceWidth = w;
    s.surfaceHeight = h;
    ofLog(OF_LOG_NOTICE, "resize");
    std::lock_guard<std::mutex> entry(s.entryLock);
    if (!s.exitBegun.load() && s.app != nullptr) {
        s.app->windowResized(w, h);
    }
}

JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_render(JNIEnv*, jobject) {
    ofxAndroidLifecycle& s = ofxAndroidGetLifecycle();
    std::lock_guard<std::mutex> entry(s.entryLock);
    // Before setup the Distance image does not exist, after exit it is gone:
    // such a frame is skipped like a paused one, bookkeeping included. Once
    // the exit handler has begun, no frame is drawn at all.
    if (s.exitBegun.load() || s.paused.load() || s.app == nullptr || s.phase != Phase::setUp) {
        return;
    }
    s.app->update();

    const int w = s.surfaceWidth.load();
    const int surfaceHeight = s.surfaceHeight.load();
    const int h = surfaceHeight < 1 ? 1 : surfaceHeight;
    glViewport(0, 0, w, h);
    // Every frame is cleared (the app never turns that off), to the colour
    // update just recorded with ofBackground.
    const float* bg = ofBgColorPtr();
    glClearColor(bg[0], bg[1], bg[2], bg[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ofSetupScreen(w, h);
    s.app->draw();
    frameRateBookkeeping(s);
}

JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_onSurfaceCreated(JNIEnv*, jobject) {
    ofLog(OF_LOG_NOTICE, "onSurfaceCreated");
    ofxAndroidLifecycle& s = ofxAndroidGetLifecycle();
    s.paused = false;
    // A new context knows none of the names made in the old one: make the
    // textures again here (the font's at its next use). The first surface
    // after setup is setup's own context, and nothing is re-created.
    if (!ofGLResourcesInCurrentContext()) {
        ofReloadGLResources();
    }
}

JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_onSurfaceDestroyed(JNIEnv*, jobject) {
    ofLog(OF_LOG_NOTICE, "onSurfaceDestroyed");
    ofxAndroidGetLifecycle().paused = true;
}

JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_onPause(JNIEnv*, jobject) {
    ofxAndroidGetLifecycle().paused = true;
}

JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_onResume(JNIEnv*, jobject) {
    ofxAndroidGetLifecycle().paused = false;
}

JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_onStop(JNIEnv*, jobject) {}

JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_onDestroy(JNIEnv*, jobject) {}

JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_onRestart(JNIEnv*, jobject) {}

JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_exit(JNIEnv*, jobject) {
    ofxAndroidLifecycle& s = ofxAndroidGetLifecycle();
    {
        // Not held while the application's exit waits for the Kinect worker,
        // which may be the thread that runs the exit handler.
        std::lock_guard<std::mutex> entry(s.entryLock);
        if (s.exitBegun.load() || s.app == nullptr) {
            return;
        }
    }
    s.app->exit();
    s.phase = Phase::exited;
}

JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_onTouchDown(JNIEnv*, jobject, jint id, jfloat x, jfloat y,
                                                                    jfloat pressure) {
    ofBaseApp* app = ofxAndroidGetLifecycle().app;
    if (app != nullptr) {
        app->mousePressed(truncateToInt(x), truncateToInt(y), 0);
    }
    ofTouchEventArgs args = touchArgs(id, x, y, pressure);
    ofNotifyEvent(ofEvents.touchDown, args);
}

// A moving touch is a mouse move, not a drag.
JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_onTouchMoved(JNIEnv*, jobject, jint id, jfloat x, jfloat y,
                                                                     jfloat pressure) {
    ofBaseApp* app = ofxAndroidGetLifecycle().app;
    if (app != nullptr) {
        app->mouseMoved(truncateToInt(x), truncateToInt(y));
    }
    ofTouchEventArgs args = touchArgs(id, x, y, pressure);
    ofNotifyEvent(ofEvents.touchMoved, args);
}

JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_onTouchUp(JNIEnv*, jobject, jint id, jfloat x, jfloat y,
                                                                  jfloat pressure) {
    ofBaseApp* app = ofxAndroidGetLifecycle().app;
    if (app != nullptr) {
        app->mouseReleased(truncateToInt(x), truncateToInt(y), 0);
    }
    ofTouchEventArgs args = touchArgs(id, x, y, pressure);
    ofNotifyEvent(ofEvents.touchUp, args);
}

}  // extern "C"
