# Every outside dependency, found once for the whole tree. Each comes as a
# GLOBAL imported target, so that any folder links it by name; the few plain
# values (the fakenect library, the JDK's tools) are cache entries that the
# host, the tests and the benchmarks all read.

# The find modules' targets (Threads, Freetype, X11, GTest, benchmark) too.
set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Freetype REQUIRED)

# PkgConfig::FREENECT, PkgConfig::GLES, PkgConfig::EGL, PkgConfig::PNG
pkg_check_modules(FREENECT REQUIRED IMPORTED_TARGET GLOBAL libfreenect)
pkg_check_modules(GLES REQUIRED IMPORTED_TARGET GLOBAL glesv1_cm)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET GLOBAL egl)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)

# An X11 window for the host when libX11 is there; off-screen only without it.
find_package(X11)

# Debian's fakenect: a libfreenect of the same soname in a folder of its own
# beside the real one, put in place at load time to replay a recording.
find_library(KZ_FAKENECT_LIBRARY libfreenect.so.0.5 PATHS ${FREENECT_LIBDIR}/fakenect NO_DEFAULT_PATH
             DOC "Debian's fakenect replay library (package libfreenect0.5)")
if(NOT KZ_FAKENECT_LIBRARY)
  message(FATAL_ERROR "fakenect not found in ${FREENECT_LIBDIR}/fakenect (Debian package libfreenect0.5)")
endif()
get_filename_component(KZ_FAKENECT_DIR ${KZ_FAKENECT_LIBRARY} DIRECTORY)

# OpenCV::core: the image storage, the core module's C interface only.
find_path(KZ_OPENCV_INCLUDE_DIR opencv2/core/core_c.h PATH_SUFFIXES opencv4 REQUIRED)
find_library(KZ_OPENCV_CORE_LIBRARY opencv_core REQUIRED)
mark_as_advanced(KZ_OPENCV_INCLUDE_DIR KZ_OPENCV_CORE_LIBRARY)
add_library(OpenCV::core UNKNOWN IMPORTED GLOBAL)
set_target_properties(OpenCV::core PROPERTIES
  IMPORTED_LOCATION ${KZ_OPENCV_CORE_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${KZ_OPENCV_INCLUDE_DIR})

# Android::log: Android's log library. Debian keeps it in a folder of its own,
# outside the loader's search path, hence the run path.
find_path(KZ_ANDROID_LOG_INCLUDE_DIR android/log.h PATH_SUFFIXES android REQUIRED)
find_library(KZ_ANDROID_LOG_LIBRARY log PATH_SUFFIXES android REQUIRED)
mark_as_advanced(KZ_ANDROID_LOG_INCLUDE_DIR KZ_ANDROID_LOG_LIBRARY)
get_filename_component(android_log_dir ${KZ_ANDROID_LOG_LIBRARY} DIRECTORY)
add_library(Android::log UNKNOWN IMPORTED GLOBAL)
set_target_properties(Android::log PROPERTIES
  IMPORTED_LOCATION ${KZ_ANDROID_LOG_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${KZ_ANDROID_LOG_INCLUDE_DIR}
  INTERFACE_LINK_OPTIONS "LINKER:-rpath,${android_log_dir}")

# JNI::JNI: the JDK's JNI headers, for the platform and the host; its java and
# javac serve the JVM test. By default the JDK whose javac is on the PATH.
find_program(KZ_JAVAC_ON_PATH javac)
mark_as_advanced(KZ_JAVAC_ON_PATH)
set(jdk_home "")
if(KZ_JAVAC_ON_PATH)
  file(REAL_PATH ${KZ_JAVAC_ON_PATH} javac_real)
  get_filename_component(jdk_home ${javac_real} DIRECTORY)
  get_filename_component(jdk_home ${jdk_home} DIRECTORY)
endif()
set(KZ_JDK_HOME ${jdk_home} CACHE PATH "JDK whose JNI headers and tools are used")
find_path(KZ_JNI_INCLUDE_DIR jni.h PATHS ${KZ_JDK_HOME}/include NO_DEFAULT_PATH REQUIRED)
find_path(KZ_JNI_MD_INCLUDE_DIR jni_md.h PATHS ${KZ_JDK_HOME}/include/linux NO_DEFAULT_PATH REQUIRED)
find_program(KZ_JAVAC javac PATHS ${KZ_JDK_HOME}/bin NO_DEFAULT_PATH REQUIRED)
find_program(KZ_JAVA java PATHS ${KZ_JDK_HOME}/bin NO_DEFAULT_PATH REQUIRED)
mark_as_advanced(KZ_JNI_INCLUDE_DIR KZ_JNI_MD_INCLUDE_DIR KZ_JAVAC KZ_JAVA)
add_library(JNI::JNI INTERFACE IMPORTED GLOBAL)
set_target_properties(JNI::JNI PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${KZ_JNI_INCLUDE_DIR};${KZ_JNI_MD_INCLUDE_DIR}")

if(KZ_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KZ_BENCH)
  find_package(benchmark REQUIRED)
endif()
