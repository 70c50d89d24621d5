package cc.openframeworks;

// Test-only stand-in for the platform's Java class: it declares the native
// methods, loads the library the way the Java side does and calls each entry
// once, so that every JNI symbol name must resolve (the JVM binds a native
// method at its first call). No GL context is current in this process, so
// the GL calls of setup and render reach none and do nothing.
public class OFAndroid {
    public static native void setAppName(String name);
    public static native void init();
    public static native void setup(int w, int h);
    public static native void resize(int w, int h);
    public static native void render();
    public static native void onSurfaceCreated();
    public static native void onSurfaceDestroyed();
    public static native void onPause();
    public static native void onResume();
    public static native void onStop();
    public static native void onDestroy();
    public static native void onRestart();
    public static native void exit();
    public static native void onTouchDown(int id, float x, float y, float pressure);
    public static native void onTouchMoved(int id, float x, float y, float pressure);
    public static native void onTouchUp(int id, float x, float y, float pressure);

    public static void main(String[] args) {
        System.load(args[0]);
        setAppName("kinectzones");
        init();
        init();
        onTouchDown(1, 10.5f, 20.5f, 0.5f);
        onTouchMoved(1, 11.5f, 21.5f, 0.5f);
        onTouchUp(1, 12.5f, 22.5f, 0.0f);
        render();
        onSurfaceDestroyed();
        onPause();
        onResume();
        onStop();
        onRestart();
        onDestroy();
        setup(640, 480);
        onSurfaceCreated();
        resize(640, 480);
        render();
        exit();
        exit();
        System.out.println("all entries resolved");
    }
}
