#!/usr/bin/env bash
# Installs what the project needs, builds Kavora and starts it. Without the real host, the
# stand-in host (kavora-fake-lightroom) is started beside it on the sample catalog.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

kv_install_packages
# Only the programs are built here; the build folder is shared with ./test.sh, so its options
# stay as the tests need them.
kv_build "$KV_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- Kavora kavora-fake-lightroom kavora-sample-photo

BIN="$KV_ROOT/build/bin"
HOST_PID=""
cleanup() { [ -n "$HOST_PID" ] && kill "$HOST_PID" 2>/dev/null || true; }
trap cleanup EXIT

if [ -x "$BIN/kavora-fake-lightroom" ] && [ -z "${KAVORA_NO_FAKE_HOST:-}" ]; then
  CATALOG="${KAVORA_CATALOG:-$KV_ROOT/build/SampleCatalog}"
  mkdir -p "$CATALOG"
  if [ -x "$KV_ROOT/scripts/make-sample-catalog.sh" ] && [ -z "$(ls -A "$CATALOG" 2>/dev/null)" ]; then
    "$KV_ROOT/scripts/make-sample-catalog.sh" "$CATALOG"
  fi
  "$BIN/kavora-fake-lightroom" --catalog "$CATALOG" &
  HOST_PID=$!
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running Kavora under Xvfb."
  xvfb-run -a -s "-screen 0 1600x1000x24" "$BIN/Kavora" "$@"
else
  "$BIN/Kavora" "$@"
fi
