#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the main job use.
# Quick when everything is already there: apt is only touched for what is missing.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  g++ cmake make pkg-config libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # sensor: libfreenect over libusb; its fakenect replay library comes with it
  libfreenect-dev
  # Android log library (writes to standard error on Debian)
  android-liblog-dev
  # OpenCV image storage (IplImage)
  libopencv-core-dev
  # OpenGL ES 1.1 through EGL on Mesa (llvmpipe, headless)
  libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  # the bitmap font and the library that reads it, the PNG writer, the host's
  # optional X11 window
  xfonts-base libfreetype-dev libpng-dev libx11-dev
  # a JVM to load the library as the Java side does
  openjdk-17-jdk-headless
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}" >&2
if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
