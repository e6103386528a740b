#!/usr/bin/env bash
# Installs what the project needs, builds Kavora and starts it. Without the real host, the
# stand-in host (kavora-fake-lightroom) runs in this terminal on the sample catalog, where you
# type its commands ("help" lists them), and Kavora runs beside it in a window of its own;
# quitting either one ends both (scripts/run-beside-host.sh).
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

kv_install_packages
# Only the programs are built here; the build folder is shared with ./test.sh, so its options
# stay as the tests need them.
kv_build "$KV_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- Kavora kavora-fake-lightroom kavora-sample-photo

BIN="$KV_ROOT/build/bin"
if [ -n "${KAVORA_NO_FAKE_HOST:-}" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running Kavora under Xvfb."
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$BIN/Kavora" "$@"
  fi
  exec "$BIN/Kavora" "$@"
fi

CATALOG="${KAVORA_CATALOG:-$KV_ROOT/build/SampleCatalog}"
HOST_ARGS=()
if [ -z "${KAVORA_CATALOG:-}" ]; then
  mkdir -p "$CATALOG"
  "$KV_ROOT/scripts/make-sample-catalog.sh" "$CATALOG"
  # The sample catalog starts in its folder of bursts, with one of them as the target photo.
  HOST_ARGS+=(--source Bursts)
fi
exec "$KV_ROOT/scripts/run-beside-host.sh" "$BIN" "$CATALOG" "${HOST_ARGS[@]}" -- "$@"
