/*
 * Loads the application library with dlopen and turns its exported JNI symbols into typed function
 * pointers, which the AppLibrary methods call directly. No Java VM takes part: apart from onLoad,
 * the calls pass one process-wide JNIEnv, and the jstring given to setAppName is really a pointer
 * to a HostString. Construction resolves every entry or throws, so the forwarding methods need no
 * null checks. useFakenect has to come first, because the dynamic linker settles which libfreenect
 * the application gets while loading it.
 */
#include "applib.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>

namespace kzhost {

namespace {

// Where the build found it (KZ_FAKENECT_LIBRARY in the CMake cache).
const char* const fakenectLibrary = KZ_FAKENECT_LIBRARY;

// A Java string as the host hands it over: a jstring is an opaque handle.
struct HostString {
    std::string utf;
};

// Lends the string's own buffer and so reports JNI_FALSE for isCopy; the pointer lasts only as
// long as the HostString behind the handle, unmodified.
const char* JNICALL getStringUTFChars(JNIEnv*, jstring s, jboolean* isCopy) {
    if (isCopy != nullptr) {
        *isCopy = JNI_FALSE;
    }
    return reinterpret_cast<HostString*>(s)->utf.c_str();
}

// Has nothing to free, since getStringUTFChars allocates no copy.
void JNICALL releaseStringUTFChars(JNIEnv*, jstring, const char*) {}

// Counts bytes, not characters: a letter that takes two bytes in UTF-8 adds 2.
jsize JNICALL getStringUTFLength(JNIEnv*, jstring s) {
    return static_cast<jsize>(reinterpret_cast<HostString*>(s)->utf.size());
}

// Every other function of the table stays null: an entry that called one
// would crash at once rather than get a made-up answer.
JNIEnv* hostEnv() {
    // Both objects are static because env points into table and each AppLibrary keeps the pointer
    // to env. Value-initialising t is what makes the unset slots null.
    static JNINativeInterface_ table = [] {
        JNINativeInterface_ t{};
        t.GetStringUTFChars = getStringUTFChars;
        t.ReleaseStringUTFChars = releaseStringUTFChars;
        t.GetStringUTFLength = getStringUTFLength;
        return t;
    }();
    static JNIEnv_ env{&table};
    return &env;
}

// dlsym returns an untyped address, so nothing checks Fn against the library's real signature; the
// aliases in the class have to match it by hand.
template <typename Fn>
Fn resolve(void* handle, const std::string& path, const char* name) {
    void* p = dlsym(handle, name);
    if (p == nullptr) {
        throw std::runtime_error(path + ": no entry " + name);
    }
    return reinterpret_cast<Fn>(p);
}

}  // namespace

AppLibrary::AppLibrary(const std::string& path) {
    // RTLD_LOCAL, as System.load does: the library's symbols serve only itself.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Reading dlerror also clears it, so the message is fetched once and kept.
        const char* why = dlerror();
        throw std::runtime_error(why != nullptr ? why : ("cannot load " + path));
    }
    env = hostEnv();
    onLoadFn = resolve<OnLoadFn>(handle, path, "JNI_OnLoad");
    setAppNameFn = resolve<NameFn>(handle, path, "Java_cc_openframeworks_OFAndroid_setAppName");
    initFn = resolve<VoidFn>(handle, path, "Java_cc_openframeworks_OFAndroid_init");
    setupFn = resolve<SizeFn>(handle, path, "Java_cc_openframeworks_OFAndroid_setup");
    resizeFn = resolve<SizeFn>(handle, path, "Java_cc_openframeworks_OFAndroid_resize");
    renderFn = resolve<VoidFn>(handle, path, "Java_cc_openframeworks_OFAndroid_render");
    onSurfaceCreatedFn = resolve<VoidFn>(handle, path, "Java_cc_openframeworks_OFAndroid_onSurfaceCreated");
    onSurfaceDestroyedFn = resolve<VoidFn>(handle, path, "Java_cc_openframeworks_OFAndroid_onSurfaceDestroyed");
    onPauseFn = resolve<VoidFn>(handle, path, "Java_cc_openframeworks_OFAndroid_onPause");
    onResumeFn = resolve<VoidFn>(handle, path, "Java_cc_openframeworks_OFAndroid_onResume");
    onStopFn = resolve<VoidFn>(handle, path, "Java_cc_openframeworks_OFAndroid_onStop");
    onDestroyFn = resolve<VoidFn>(handle, path, "Java_cc_openframeworks_OFAndroid_onDestroy");
    onRestartFn = resolve<VoidFn>(handle, path, "Java_cc_openframeworks_OFAndroid_onRestart");
    exitFn = resolve<VoidFn>(handle, path, "Java_cc_openframeworks_OFAndroid_exit");
    onTouchDownFn = resolve<TouchFn>(handle, path, "Java_cc_openframeworks_OFAndroid_onTouchDown");
    onTouchMovedFn = resolve<TouchFn>(handle, path, "Java_cc_openframeworks_OFAndroid_onTouchMoved");
    onTouchUpFn = resolve<TouchFn>(handle, path, "Java_cc_openframeworks_OFAndroid_onTouchUp");
}

int AppLibrary::onLoad() { return onLoadFn(nullptr, nullptr); }

void AppLibrary::setAppName(const std::string& name) {
    // The handle points at this local, so it is good only until the call returns.
    HostString s{name};
    setAppNameFn(env, nullptr, reinterpret_cast<jstring>(&s));
}

void AppLibrary::init() { initFn(env, nullptr); }
void AppLibrary::setup(int w, int h) { setupFn(env, nullptr, w, h); }
void AppLibrary::resize(int w, int h) { resizeFn(env, nullptr, w, h); }
void AppLibrary::render() { renderFn(env, nullptr); }
void AppLibrary::onSurfaceCreated() { onSurfaceCreatedFn(env, nullptr); }
void AppLibrary::onSurfaceDestroyed() { onSurfaceDestroyedFn(env, nullptr); }
void AppLibrary::onPause() { onPauseFn(env, nullptr); }
void AppLibrary::onResume() { onResumeFn(env, nullptr); }
void AppLibrary::onStop() { onStopFn(env, nullptr); }
void AppLibrary::onDestroy() { onDestroyFn(env, nullptr); }
void AppLibrary::onRestart() { onRestartFn(env, nullptr); }
void AppLibrary::exit() { exitFn(env, nullptr); }

void AppLibrary::onTouchDown(int id, float x, float y, float pressure) { onTouchDownFn(env, nullptr, id, x, y, pressure); }
void AppLibrary::onTouchMoved(int id, float x, float y, float pressure) {
    onTouchMovedFn(env, nullptr, id, x, y, pressure);
}
void AppLibrary::onTouchUp(int id, float x, float y, float pressure) { onTouchUpFn(env, nullptr, id, x, y, pressure); }

void* AppLibrary::symbol(const char* name) const { return dlsym(handle, name); }

void useFakenect(const std::string& dir) {
    struct stat st{};
    const std::string index = dir + "/INDEX.txt";
    // Both checks come before setenv and dlopen, so a wrong folder leaves the environment and the
    // loaded libraries as they were.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw std::runtime_error(dir + ": no such folder");
    }
    if (stat(index.c_str(), &st) != 0) {
        throw std::runtime_error(dir + ": not a fakenect recording (no INDEX.txt)");
    }
    // fakenect reads its folder from here, at freenect_init.
    setenv("FAKENECT_PATH", dir.c_str(), 1);
    // The handle is not kept, so nothing here can unload fakenect again.
    if (dlopen(fakenectLibrary, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
        const char* why = dlerror();
        throw std::runtime_error(std::string("cannot load fakenect (Debian package libfreenect0.5): ") +
                                 (why != nullptr ? why : fakenectLibrary));
    }
}

}  // namespace kzhost
