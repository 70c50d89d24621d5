#!/usr/bin/env bash
# The main job: installs what is missing, builds (Release), makes the demo
# depth recording on first run, replays it through the desktop host on an
# off-screen surface and leaves a PNG of the last frame.
#
#   scripts/run.sh                  replay the bundled demo scene
#   scripts/run.sh --replay DIR     replay your own fakenect-record folder
#   scripts/run.sh --live           use the Kinect attached to this machine
#   scripts/run.sh --help           this help and the host's options
#
# Every other option goes to the host unchanged, after this script's defaults
# (the host takes the last of a repeated option), e.g. --seconds 10,
# --snapshot FILE or --window. The defaults: --snapshot build-release/last-frame.png,
# the demo recording unless --live, and --frames 150 (the demo lasts about
# 3 s) unless --window, --frames or --seconds is given. The host reports the
# snapshot it wrote ("kz_host: wrote FILE").
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KZ_BUILD_DIR:-$root/build-release}"
recording="$root/data/recordings/demo"

live=0
window=0
length=0
host_args=()
for arg in "$@"; do
  case "$arg" in
    --live) live=1 ;;
    -h|--hel|--help)
      sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
      if [ -x "$build/host/kz_host" ]; then
        echo
        "$build/host/kz_host" --help
      else
        echo "The host's own options: $build/host/kz_host --help (once built)."
      fi
      exit 0 ;;
    *)
      # Looked at only to leave out the default frame limit: a window runs
      # until it is closed, and the user's own limit is the one that counts.
      case "$arg" in
        -w|--w*) window=1 ;;
        --hea*) window=0 ;;
        -n*|--f*|-t*|--se*) length=1 ;;
      esac
      host_args+=("$arg") ;;
  esac
done

"$root/scripts/install-deps.sh"

cmake -S "$root" --preset release -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kz_host make-recording

defaults=(--snapshot "$build/last-frame.png")
if [ "$live" -eq 0 ]; then
  if [ ! -f "$recording/INDEX.txt" ]; then
    echo "making the demo recording in $recording" >&2
    "$build/data/make-recording" --out "$recording" --scene demo
  fi
  defaults+=(--replay "$recording")
fi
if [ "$window" -eq 0 ] && [ "$length" -eq 0 ]; then
  # The demo scene lasts about 3 s; 150 frames at 60 Hz end inside it.
  defaults+=(--frames 150)
fi

exec "$build/host/kz_host" "${defaults[@]}" "${host_args[@]}"
