#!/usr/bin/env bash
# Runs Kavora beside the stand-in host. The host keeps this terminal: its commands are typed
# here ("help" lists them). Kavora gets a window of its own, under Xvfb when there is no
# display. Quitting either one ends both: "quit", Ctrl-C or Ctrl-D in the terminal, or closing
# Kavora's window. The host removes its ports file as it stops.
#
# Kavora logs to ~/SandboxLog.txt from its first moment, also when it cannot start (no
# display, say), and once its services are up to $XDG_DATA_HOME/Kavora/Logs/Kavora.log too.
# Its standard output and error, where only what escapes the log lands (a crash's last words,
# a sanitizer's report, xvfb-run's errors), go to a file of their own, so that they never
# break into the host's prompt.
#
#   scripts/run-beside-host.sh BIN_DIR CATALOG [HOST_OPTION...] [-- KAVORA_ARGUMENT...]
#
# KV_KAVORA_OUTPUT names the file of Kavora's standard output and error (default:
# kavora-output.log beside BIN_DIR).
set -euo pipefail

BIN="$(cd "${1:?usage: run-beside-host.sh BIN_DIR CATALOG [HOST_OPTION...] [-- KAVORA_ARGUMENT...]}" && pwd)"
CATALOG="${2:?usage: run-beside-host.sh BIN_DIR CATALOG [HOST_OPTION...] [-- KAVORA_ARGUMENT...]}"
shift 2
HOST_ARGS=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do HOST_ARGS+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
OUTPUT="${KV_KAVORA_OUTPUT:-$(dirname "$BIN")/kavora-output.log}"
LOG="${XDG_DATA_HOME:-$HOME/.local/share}/Kavora/Logs/Kavora.log"
START_LOG="$HOME/SandboxLog.txt"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running Kavora under Xvfb."
  KAVORA=(xvfb-run -a -s "-screen 0 1600x1000x24" "$BIN/Kavora")
else
  KAVORA=("$BIN/Kavora")
fi

HOST_PID=""
KAVORA_PID=""

# Kavora's own process: xvfb-run's child when it runs under Xvfb, so that xvfb-run sees it end
# and stops its X server itself.
kavora_process() {
  local child=""
  if [ "${#KAVORA[@]}" -gt 1 ]; then child="$(pgrep -P "$KAVORA_PID" -x Kavora | head -n 1 || true)"; fi
  echo "${child:-$KAVORA_PID}"
}

# Stops whichever of the two still runs and waits for both. The host goes first: it removes its
# ports file, and Kavora, losing the link, quits by itself; SIGTERM makes sure of it.
stop_both() {
  trap - EXIT INT TERM HUP
  if [ -n "$HOST_PID" ] && kill -0 "$HOST_PID" 2>/dev/null; then kill -TERM "$HOST_PID" 2>/dev/null || true; fi
  [ -n "$HOST_PID" ] && { wait "$HOST_PID" 2>/dev/null || true; }
  if [ -n "$KAVORA_PID" ] && kill -0 "$KAVORA_PID" 2>/dev/null; then
    kill -TERM "$(kavora_process)" 2>/dev/null || true
    for _ in $(seq 1 150); do kill -0 "$KAVORA_PID" 2>/dev/null || break; sleep 0.1; done
    # Still there after 15 s: its whole session (Kavora, and xvfb-run with its X server) goes.
    if kill -0 "$KAVORA_PID" 2>/dev/null; then kill -KILL -- "-$KAVORA_PID" 2>/dev/null || true; fi
  fi
  [ -n "$KAVORA_PID" ] && { wait "$KAVORA_PID" 2>/dev/null || true; }
}
trap stop_both EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

echo "Kavora's log: $START_LOG and $LOG; its standard output and error: $OUTPUT"
# The host first, so that the ports file Kavora looks for is already its own. Its standard
# input is named explicitly: a background command would otherwise read from /dev/null.
"$BIN/kavora-fake-lightroom" --catalog "$CATALOG" "${HOST_ARGS[@]}" <&0 &
HOST_PID=$!
# Kavora in a session of its own: Ctrl-C in the terminal reaches the host only, and the
# terminal stays the host's.
setsid "${KAVORA[@]}" "$@" </dev/null >"$OUTPUT" 2>&1 &
KAVORA_PID=$!

status=0
wait -n "$HOST_PID" "$KAVORA_PID" || status=$?
if ! kill -0 "$KAVORA_PID" 2>/dev/null; then
  kavora_status=0
  wait "$KAVORA_PID" || kavora_status=$?
  if [ "$kavora_status" -eq 0 ]; then
    echo "Kavora has quit; stopping the host."
  else
    echo "Kavora has ended with status $kavora_status (its log: $START_LOG); stopping the host."
  fi
fi
exit "$status"
