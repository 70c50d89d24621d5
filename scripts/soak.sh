#!/usr/bin/env bash
# Soak run: the desktop host renders a long run of unpaced frames, headless,
# over a replayed recording, while this script samples the host's resident
# memory. Reports the peak and final resident memory and the growth after
# warm-up; exits non-zero on growth beyond the tolerance or on any error.
# Not part of the test command: it takes minutes.
#
# usage: scripts/soak.sh [FRAMES]        (default 100000)
#   KZ_SOAK_TOLERANCE_KB  growth allowed after warm-up (default 4096)
#   KZ_SOAK_WARMUP_S      seconds of warm-up left out of the growth (default 15)
#   KZ_SOAK_BUILD_DIR     build folder (default build-release, the main job's)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

frames=${1:-100000}
tolerance_kb=${KZ_SOAK_TOLERANCE_KB:-4096}
warmup_s=${KZ_SOAK_WARMUP_S:-15}
build=${KZ_SOAK_BUILD_DIR:-build-release}
interval_s=0.5

bash scripts/install-deps.sh
# The main job's build: the soak runs the program that users run.
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kz_host make-recording kinectzones

work=$(mktemp -d /tmp/kz-soak-XXXXXX)
host_pid=
cleanup() {
  if [ -n "$host_pid" ] && kill -0 "$host_pid" 2>/dev/null; then kill "$host_pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The demo scene's 90 frames, replayed in turn for about two minutes (a new
# frame every 33 ms, as the sensor sends them). After the last entry the
# replay ends and the last frame stays.
rec="$work/recording"
entries=3600
"$build/data/make-recording" --out "$rec" --scene demo --frames 90 --interval-ms 33 --entries "$entries" >/dev/null

echo "== soak: $frames unpaced frames, headless, replaying $entries frames"
start=$(date +%s.%N)
"$build/host/kz_host" --headless --unpaced --frames "$frames" --replay "$rec" --verbose \
  >"$work/stdout" 2>"$work/stderr" &
host_pid=$!

samples="$work/samples"  # seconds-since-start rss-kB hwm-kB
: > "$samples"
while kill -0 "$host_pid" 2>/dev/null; do
  if status=$(cat "/proc/$host_pid/status" 2>/dev/null); then
    rss=$(awk '/^VmRSS:/ {print $2}' <<<"$status")
    hwm=$(awk '/^VmHWM:/ {print $2}' <<<"$status")
    if [ -n "$rss" ] && [ -n "$hwm" ]; then
      now=$(date +%s.%N)
      echo "$(awk -v a="$start" -v b="$now" 'BEGIN {printf "%.2f", b - a}') $rss $hwm" >> "$samples"
    fi
  fi
  sleep "$interval_s"
done
set +e
wait "$host_pid"
status=$?
set -e
host_pid=

errors=0
if [ "$status" -ne 0 ]; then
  echo "error: kz_host exited with status $status"
  errors=1
fi
# Standard error carries the application's log and the host's report: at the
# default log level nothing but the report belongs there.
if grep -v '^kz_host: rendered ' "$work/stderr" | grep -q .; then
  echo "error: unexpected output on standard error:"
  grep -v '^kz_host: rendered ' "$work/stderr" | sort | uniq -c | sort -rn | head -n 20
  errors=1
fi
rendered=$(sed -n 's/^kz_host: rendered \([0-9]*\) frames in \([0-9.]*\) s.*/\1 \2/p' "$work/stderr")
if [ "${rendered%% *}" != "$frames" ]; then
  echo "error: rendered '${rendered%% *}' frames, not $frames"
  errors=1
fi

if [ ! -s "$samples" ]; then
  echo "error: no memory samples"
  exit 1
fi
# Growth: the last sample against the first one after warm-up (the run must
# outlast warm-up by a few samples; a short run takes its first third).
report=$(awk -v warm="$warmup_s" -v tol="$tolerance_kb" '
  { t[NR] = $1; rss[NR] = $2; hwm[NR] = $3; n = NR }
  END {
    w = 0
    for (i = 1; i <= n; i++) if (t[i] >= warm) { w = i; break }
    if (w == 0 || n - w < 4) w = int(n / 3) + 1
    peak_after = 0
    for (i = w; i <= n; i++) if (rss[i] > peak_after) peak_after = rss[i]
    growth = rss[n] - rss[w]
    rise = peak_after - rss[w]
    printf "samples %d over %.1f s (every %s s)\n", n, t[n], "'"$interval_s"'"
    printf "resident after warm-up (%.1f s): %d kB\n", t[w], rss[w]
    printf "resident peak (VmHWM): %d kB\n", hwm[n]
    printf "resident peak after warm-up: %d kB (+%d kB)\n", peak_after, rise
    printf "resident final: %d kB\n", rss[n]
    printf "growth after warm-up: %+d kB (tolerance %d kB)\n", growth, tol
    exit (growth > tol || rise > tol) ? 3 : 0
  }' "$samples") && grew=0 || grew=$?
echo "$report"
if [ -n "$rendered" ]; then
  echo "frames: ${rendered%% *} in ${rendered##* } s"
fi
if [ "$grew" -eq 3 ]; then
  echo "error: resident memory grew beyond the tolerance"
  errors=1
elif [ "$grew" -ne 0 ]; then
  echo "error: could not evaluate the samples"
  errors=1
fi

if [ "$errors" -ne 0 ]; then
  echo "soak: FAILED"
  exit 1
fi
echo "soak: passed"
