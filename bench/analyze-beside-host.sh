#!/usr/bin/env bash
# Measures an Analyze of a folder of camera-size photos in Kavora's window beside the stand-in
# host, end to end: the folder analysis, then the second stage (blurry photos and closed eyes)
# to its end. For each photo count it prints the wall time from the press of Analyze to the end
# of the second stage, the two stages' own times, and the peak resident size (VmHWM) and CPU
# time of Kavora and of the host, with the share of the time the host spent exporting.
#
#   bench/analyze-beside-host.sh [--build DIR] [--host PATH] [--counts "1000 4000"] [--preview] [--work DIR] [--keep]
#
# --build      the build folder (default: build beside this script's folder)
# --host       another stand-in host program (default: the build's kavora-fake-lightroom)
# --counts     the photo counts, one run each (default "1000 4000")
# --preview    the photos embed an 1800 x 1200 preview (default: only a 160 x 120 thumbnail, so the
#              second stage asks the host to export every photo)
# --work       the folder for the photos and the runs (default: a new folder under /tmp); it is
#              removed at the end unless --keep is given, and its photos serve again when kept
#
# The photos: kavora-camera-photos (built with the benchmarks) writes the largest count once,
# 6000 x 4000 JPEGs of quality 60 (under 1 MB each: about 0.8 GB per 1,000), in bursts of four
# one second apart drawn from the real photographs of the test-image pool ($KV_TEST_IMAGES or
# build/test-images), some with a portrait, some with its eyes painted shut, every tenth blurred.
# Each run's catalog holds hard links to the first N of them, so no photo is written twice.
# Every run has its own HOME and XDG folders, its own Xvfb display and its own catalog, so it meets
# no other run's ports file or settings. It needs Xvfb and xdotool.
#
# How long, on a shared 15-processor machine: writing the photos about 1 s per 20 photos (4,000 in
# 3.5 minutes; 3.2 GB); a run of 1,000 photos without previews about 30 s beside a host that
# exports on a pool of threads, and 4,000 about 100 s, so the default takes about 6 minutes. A
# host that exports one photo at a time and rewrites its whole state file on every grade write
# takes over 2 minutes for 1,000, nearly all of it the host's, and is not fit for 4,000.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$here/../build"
COUNTS="1000 4000"
PREVIEW=()
WORK=""
KEEP=0
HOST_BIN=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD="$2"; shift 2 ;;
    --host) HOST_BIN="$2"; shift 2 ;;
    --counts) COUNTS="$2"; shift 2 ;;
    --preview) PREVIEW=(--preview); shift ;;
    --work) WORK="$2"; shift 2 ;;
    --keep) KEEP=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "analyze-beside-host.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
done
BUILD="$(cd "$BUILD" && pwd)"
HOST_BIN="${HOST_BIN:-$BUILD/bin/kavora-fake-lightroom}"
for tool in "$BUILD/bin/Kavora" "$HOST_BIN" "$BUILD/bench/kavora-camera-photos"; do
  [ -x "$tool" ] || { echo "analyze-beside-host.sh: $tool is missing: build it first" >&2; exit 1; }
done
command -v Xvfb >/dev/null && command -v xdotool >/dev/null \
  || { echo "analyze-beside-host.sh: needs Xvfb and xdotool" >&2; exit 1; }
export KV_TEST_IMAGES="${KV_TEST_IMAGES:-$BUILD/test-images}"
[ -n "$WORK" ] || WORK="$(mktemp -d /tmp/kavora-analyze-XXXXXX)"
mkdir -p "$WORK"
WORK="$(cd "$WORK" && pwd)"

HOST_PID="" KAVORA_PID="" XVFB_PID=""
stop_run() {
  # The host first: it removes its ports file, and Kavora, losing its link, quits by itself.
  if [ -n "$HOST_PID" ] && kill -0 "$HOST_PID" 2>/dev/null; then
    { echo quit >&3; } 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$HOST_PID" 2>/dev/null || break; sleep 0.1; done
    kill -TERM "$HOST_PID" 2>/dev/null || true
  fi
  exec 3>&- 2>/dev/null || true
  if [ -n "$KAVORA_PID" ]; then
    for _ in $(seq 1 150); do kill -0 "$KAVORA_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$KAVORA_PID" 2>/dev/null || true
  fi
  [ -n "$XVFB_PID" ] && kill -TERM "$XVFB_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  HOST_PID="" KAVORA_PID="" XVFB_PID=""
}
cleanup() {
  stop_run
  if [ "$KEEP" -eq 0 ]; then rm -rf "$WORK"; else echo "kept $WORK"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# wait_for SECONDS COMMAND...: polls every 0.2 s until the command succeeds; false on time-out.
wait_for() {
  local limit=$(( $1 * 5 )); shift
  for _ in $(seq 1 "$limit"); do "$@" && return 0; sleep 0.2; done
  return 1
}
kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/status"; }
# CPU seconds (user + system) of a live process.
cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' "/proc/$1/stat"; }
now() { date +%s.%N; }

largest=0
for n in $COUNTS; do [ "$n" -gt "$largest" ] && largest="$n"; done
PHOTOS="$WORK/photos"
# A kept folder of enough photos of the same kind (--work DIR --keep) is used again.
kind="thumbnails"; [ "${#PREVIEW[@]}" -gt 0 ] && kind="previews"
have="$( (find "$PHOTOS" -maxdepth 1 -name 'IMG_*.jpg' 2>/dev/null || true) | wc -l)"
if [ "$have" -ge "$largest" ] && [ "$(cat "$WORK/photos.kind" 2>/dev/null)" = "$kind" ]; then
  echo "Using the $have photos in $PHOTOS"
else
  rm -rf "$PHOTOS"
  echo "Writing $largest photos into $PHOTOS"
  "$BUILD/bench/kavora-camera-photos" --out "$PHOTOS" --count "$largest" --threads 4 "${PREVIEW[@]}" 2>/dev/null
  echo "$kind" >"$WORK/photos.kind"
fi

echo "load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
echo "(wall: from the press of Analyze to the second stage's end; MB: peak resident; s: CPU seconds;"
echo " host export and host grades: the time the host spent exporting and answering grade writes,"
echo " with its share of the wall time)"
printf '%-6s %9s %9s %9s %11s %11s %9s %9s  %-16s %-16s\n' photos "wall s" "stage1 s" "stage2 s" "Kavora MB" "host MB" \
  "Kavora s" "host s" "host export" "host grades"
for n in $COUNTS; do
  run="$WORK/run-$n"
  rm -rf "$run"
  mkdir -p "$run/catalog/Shoot" "$run/home/data" "$run/home/config/Halvex" "$run/home/cache"
  # kavora-camera-photos names photo i IMG_i (five digits).
  seq -f "$PHOTOS/IMG_%05g.jpg" 0 $((n - 1)) | xargs -d '\n' ln -t "$run/catalog/Shoot"
  printf '[General]\nShowWarnAnalyze=false\n' >"$run/home/config/Halvex/Kavora.ini"
  export HOME="$run/home" XDG_DATA_HOME="$run/home/data" XDG_CONFIG_HOME="$run/home/config" \
    XDG_CACHE_HOME="$run/home/cache" XDG_RUNTIME_DIR="$run/home/runtime"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  log="$HOME/SandboxLog.txt"
  transcript="$run/catalog/FakeLightroomTranscript.txt"

  mkfifo "$run/host-input"
  "$HOST_BIN" --catalog "$run/catalog" --source Shoot <"$run/host-input" >"$run/host.log" 2>&1 &
  HOST_PID=$!
  exec 3>"$run/host-input"
  wait_for 120 grep -q '^active source' "$run/host.log" || { echo "the host did not start"; cat "$run/host.log"; exit 1; }

  Xvfb -displayfd 4 -screen 0 1600x1000x24 -nolisten tcp 4>"$run/display" >"$run/xvfb.log" 2>&1 &
  XVFB_PID=$!
  wait_for 20 test -s "$run/display" || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(cat "$run/display")"
  ${KV_KAVORA_PREFIX:-} "$BUILD/bin/Kavora" </dev/null >"$run/kavora.log" 2>&1 &
  KAVORA_PID=$!
  # Connected and following the folder: the host has answered the active-source question.
  wait_for 120 grep -q '"cmd":"get_active_sources"' "$transcript" || { echo "Kavora did not connect"; exit 1; }
  window=""
  find_window() { window="$(xdotool search --onlyvisible --name '^Kavora$' 2>/dev/null | head -n 1)"; [ -n "$window" ]; }
  wait_for 60 find_window || { echo "no Kavora window"; exit 1; }
  sleep 2
  rss_before="$(kib "$KAVORA_PID" VmRSS)"

  # The Analyze button of the Culling pane, in the window's own pixels (the window's layout is
  # fixed on a fresh settings file). Pressed again if the folder analysis has not begun.
  start="$(now)"
  for _ in 1 2 3; do
    xdotool mousemove --window "$window" 61 124 click 1
    wait_for 10 grep -q 'Sortwell: Starting with' "$log" && break
  done
  grep -q 'Sortwell: Starting with' "$log" || { echo "Analyze did not start"; exit 1; }
  # The second stage logs its run line when it ends, whichever way.
  wait_for 7200 grep -q 'KVCullJobAnalyze2::run ' "$log" || { echo "the second stage did not end"; exit 1; }
  end="$(now)"
  kavora_peak="$(kib "$KAVORA_PID" VmHWM)"
  host_peak="$(kib "$HOST_PID" VmHWM)"
  kavora_cpu="$(cpu_seconds "$KAVORA_PID")"
  host_cpu="$(cpu_seconds "$HOST_PID")"
  # The stages from the log's time stamps: the folder analysis from the press to its last
  # find-similar line, the second stage from there to its run line.
  log_time() { date -d "$(grep "$1" "$log" | tail -n 1 | cut -d' ' -f1)" +%s.%N; }
  stage1_end="$(log_time 'Sortwell: ')"
  stage2_end="$(log_time 'KVCullJobAnalyze2::run ')"
  # The time the host was exporting: the union of the spans from each export command to its
  # completion (the transcript's first field is the host's milliseconds; a host may export
  # several at once).
  export_ms="$(awk 'match($0, /"job_id":"[^"]*"/) {
      id = substr($0, RSTART, RLENGTH)
      if ($0 ~ /command < {"cmd":"export_photos"/) start[id] = $1
      else if ($0 ~ /"export_complete"/ && (id in start)) print start[id], $1
    }' "$transcript" | sort -n | awk '{
      if (NR == 1 || $1 > end) { total += end - begin; begin = $1; end = $2 } else if ($2 > end) end = $2
    } END { print total + end - begin }')"
  # The host's answers to the grade writes (synchronous: from each command to its reply).
  grades_ms="$(awk '/command < {"cmd":"apply_values"/ {start = $1; next}
      /reply > / && start != "" {sum += $1 - start; start = ""} END {print sum + 0}' "$transcript")"
  seconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f", b - a}'; }
  mb() { awk -v k="$1" 'BEGIN {printf "%.0f", k / 1024}'; }
  wall="$(seconds "$start" "$end")"
  share() { awk -v ms="$1" -v w="$wall" 'BEGIN {printf "%.1f s (%.0f %%)", ms / 1000, 100 * ms / 1000 / w}'; }
  printf '%-6s %9s %9s %9s %11s %11s %9.1f %9.1f  %-16s %-16s\n' "$n" "$wall" \
    "$(seconds "$start" "$stage1_end")" "$(seconds "$stage1_end" "$stage2_end")" "$(mb "$kavora_peak")" \
    "$(mb "$host_peak")" "$kavora_cpu" "$host_cpu" "$(share "$export_ms")" "$(share "$grades_ms")"
  echo "       Kavora resident before Analyze $(mb "$rss_before") MB; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  stop_run
  [ "$KEEP" -eq 1 ] || rm -rf "$run"
done
