#pragma once

#include <jni.h>

#include <string>

namespace kzhost {

// The application's shared library, loaded as the Java side loads it, with
// every native method of cc.openframeworks.OFAndroid resolved by its JNI
// symbol name. The library is never unloaded: it registers an exit handler
// that runs at process exit.
//
// The entries get a small JNIEnv of the host's own, which implements only the
// string functions (setAppName reads its jstring), and a null jobject: no
// entry reads the Java object.
class AppLibrary {
public:
    // Loads path (dlopen) and resolves the entries; throws std::runtime_error
    // naming the library or the missing symbol.
    explicit AppLibrary(const std::string& path);
    AppLibrary(const AppLibrary&) = delete;
    AppLibrary& operator=(const AppLibrary&) = delete;

    // JNI_OnLoad without a VM: nothing here calls back into Java.
    int onLoad();
    void setAppName(const std::string& name);
    void init();
    void setup(int w, int h);
    void resize(int w, int h);
    void render();
    void onSurfaceCreated();
    void onSurfaceDestroyed();
    void onPause();
    void onResume();
    void onStop();
    void onDestroy();
    void onRestart();
    void exit();
    void onTouchDown(int id, float x, float y, float pressure);
    void onTouchMoved(int id, float x, float y, float pressure);
    void onTouchUp(int id, float x, float y, float pressure);

    // Any other symbol of the library, or null.
    void* symbol(const char* name) const;

private:
    using OnLoadFn = jint (*)(JavaVM*, void*);
    using VoidFn = void (*)(JNIEnv*, jobject);
    using SizeFn = void (*)(JNIEnv*, jobject, jint, jint);
    using NameFn = void (*)(JNIEnv*, jobject, jstring);
    using TouchFn = void (*)(JNIEnv*, jobject, jint, jfloat, jfloat, jfloat);

    void* handle = nullptr;
    JNIEnv* env = nullptr;

    OnLoadFn onLoadFn = nullptr;
    NameFn setAppNameFn = nullptr;
    VoidFn initFn = nullptr;
    SizeFn setupFn = nullptr;
    SizeFn resizeFn = nullptr;
    VoidFn renderFn = nullptr;
    VoidFn onSurfaceCreatedFn = nullptr;
    VoidFn onSurfaceDestroyedFn = nullptr;
    VoidFn onPauseFn = nullptr;
    VoidFn onResumeFn = nullptr;
    VoidFn onStopFn = nullptr;
    VoidFn onDestroyFn = nullptr;
    VoidFn onRestartFn = nullptr;
    VoidFn exitFn = nullptr;
    TouchFn onTouchDownFn = nullptr;
    TouchFn onTouchMovedFn = nullptr;
    TouchFn onTouchUpFn = nullptr;
};

// Makes the process use Debian's fakenect in place of libfreenect, replaying
// the fakenect-record folder dir: sets FAKENECT_PATH and loads fakenect's
// libfreenect.so.0.5 before the application library, which then binds to it
// by its soname. Call before AppLibrary. Throws when dir is no recording or
// fakenect is not installed.
void useFakenect(const std::string& dir);

}  // namespace kzhost
