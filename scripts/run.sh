#!/usr/bin/env bash
# The main job: installs what is missing, builds (Release), makes the demo
# depth recording on first run, replays it through the desktop host on an
# off-screen surface and leaves a PNG of the last frame.
#
#   scripts/run.sh                  replay the bundled demo scene
#   scripts/run.sh --replay DIR     replay your own fakenect-record folder
#   scripts/run.sh --live           use the Kinect attached to this machine
#
# Any other option goes to the host (see build-release/host/kz_host --help),
# e.g. --seconds 10 or --window.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KZ_BUILD_DIR:-$root/build-release}"
recording="$root/data/recordings/demo"
snapshot="$build/last-frame.png"

live=0
own_replay=0
own_length=0
host_args=()
prev=
for arg in "$@"; do
  case "$arg" in
    --live) live=1 ;;
    -r|--replay|--replay=*) own_replay=1; host_args+=("$arg") ;;
    -n|--frames|--frames=*|-t|--seconds|--seconds=*) own_length=1; host_args+=("$arg") ;;
    *) host_args+=("$arg") ;;
  esac
  case "$prev" in -o|--snapshot) snapshot="$arg" ;; esac
  case "$arg" in --snapshot=*) snapshot="${arg#--snapshot=}" ;; esac
  prev="$arg"
done

"$root/scripts/install-deps.sh"

cmake -S "$root" --preset release -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kz_host make-recording

if [ "$live" -eq 0 ] && [ "$own_replay" -eq 0 ]; then
  if [ ! -f "$recording/INDEX.txt" ]; then
    echo "making the demo recording in $recording" >&2
    "$build/data/make-recording" --out "$recording" --scene demo
  fi
  host_args=(--replay "$recording" "${host_args[@]}")
fi

if [ "$own_length" -eq 0 ]; then
  # The demo scene lasts about 3 s; 150 frames at 60 Hz end inside it.
  host_args=(--frames 150 "${host_args[@]}")
fi

"$build/host/kz_host" --snapshot "$snapshot" "${host_args[@]}"
echo "last frame: $snapshot"
