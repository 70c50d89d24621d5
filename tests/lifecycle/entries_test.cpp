// What the platform's JNI entries and its exit handler call on the recorded
// application, seen by a spy application recorded with ofRunApp in this
// process. The entries are called directly, as the Java side calls them.
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofEvents.h"
#include "ofxAndroid.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

extern "C" {
void Java_cc_openframeworks_OFAndroid_setup(JNIEnv*, jobject, jint, jint);
void Java_cc_openframeworks_OFAndroid_resize(JNIEnv*, jobject, jint, jint);
void Java_cc_openframeworks_OFAndroid_exit(JNIEnv*, jobject);
void Java_cc_openframeworks_OFAndroid_onTouchDown(JNIEnv*, jobject, jint, jfloat, jfloat, jfloat);
void Java_cc_openframeworks_OFAndroid_onTouchMoved(JNIEnv*, jobject, jint, jfloat, jfloat, jfloat);
void Java_cc_openframeworks_OFAndroid_onTouchUp(JNIEnv*, jobject, jint, jfloat, jfloat, jfloat);
}

namespace {

std::vector<std::string> calls;

void record(const std::string& call) { calls.push_back(call); }

std::string args(int a, int b) { return " " + std::to_string(a) + " " + std::to_string(b); }

class Spy : public ofBaseApp {
public:
    ~Spy() override { record("deleted"); }
    void setup() override { record("setup"); }
    void update() override { record("update"); }
    void draw() override { record("draw"); }
    void exit() override { record("exit"); }
    void windowResized(int w, int h) override { record("windowResized" + args(w, h)); }
    void keyPressed(int) override { record("keyPressed"); }
    void keyReleased(int) override { record("keyReleased"); }
    void mouseMoved(int x, int y) override { record("mouseMoved" + args(x, y)); }
    void mouseDragged(int x, int y, int b) override { record("mouseDragged" + args(x, y) + " " + std::to_string(b)); }
    void mousePressed(int x, int y, int b) override { record("mousePressed" + args(x, y) + " " + std::to_string(b)); }
    void mouseReleased() override { record("mouseReleased"); }
    void mouseReleased(int x, int y, int b) override {
        record("mouseReleased" + args(x, y) + " " + std::to_string(b));
    }
};

void touches() {
    Java_cc_openframeworks_OFAndroid_onTouchDown(nullptr, nullptr, 0, 10.75f, -3.5f, 0.5f);
    Java_cc_openframeworks_OFAndroid_onTouchMoved(nullptr, nullptr, 0, -0.99f, 700.9f, 1.0f);
    Java_cc_openframeworks_OFAndroid_onTouchUp(nullptr, nullptr, 0, 10.75f, -3.5f, 0.0f);
}

// One process, one recorded application: the whole sequence in one case.
TEST(Entries, ReachOnlyARecordedAppAndCallItsHandlers) {
    // Nothing recorded: every entry leaves the application alone.
    Java_cc_openframeworks_OFAndroid_setup(nullptr, nullptr, 640, 480);
    Java_cc_openframeworks_OFAndroid_resize(nullptr, nullptr, 640, 480);
    touches();
    Java_cc_openframeworks_OFAndroid_exit(nullptr, nullptr);
    ASSERT_EQ(ofGetAppPtr(), nullptr);

    ofRunApp(new Spy);
    Java_cc_openframeworks_OFAndroid_setup(nullptr, nullptr, 640, 480);
    Java_cc_openframeworks_OFAndroid_resize(nullptr, nullptr, 300, 0);
    // Coordinates truncated toward zero, button 0; a moving touch is a move.
    touches();
    Java_cc_openframeworks_OFAndroid_exit(nullptr, nullptr);

    // The exit handler, as the process's end runs it.
    const std::size_t key = ofAddListener(ofEvents.exit, [](const void*, ofEventArgs&) { record("exit event"); });
    ofExitCallback();
    ofRemoveListener(ofEvents.exit, key);
    EXPECT_EQ(ofGetAppPtr(), nullptr);

    const std::vector<std::string> expected = {
        "setup", "windowResized 300 0", "mousePressed 10 -3 0", "mouseMoved 0 700", "mouseReleased 10 -3 0", "exit",
        // the handler: exit once more, the exit event, then the deletion
        "exit", "exit event", "deleted"};
    EXPECT_EQ(calls, expected);
}

}  // namespace
