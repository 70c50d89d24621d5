#include "ofxAndroid.h"
#include "testApp.h"

#include <jni.h>

// The application's one entry: the native method init of the platform's Java
// class. It creates the window and the application and hands both over;
// everything else runs when the Java side calls the platform's entries.
extern "C" JNIEXPORT void JNICALL Java_cc_openframeworks_OFAndroid_init(JNIEnv*, jobject) {
    // One testApp per process: the Kinect frames go to one handle.
    if (ofGetAppPtr() != nullptr) {
        return;
    }
    ofAppAndroidWindow* window = new ofAppAndroidWindow;
    ofSetupOpenGL(window, 800, 600, 0);
    // Value-initialised: the storage is zero-filled before the constructor,
    // which gives the band counters their first 0.
    ofRunApp(new testApp());
}

// Exported with the JNI entries (see kinectzones.map).
__attribute__((visibility("default"))) int main() { return 0; }
