#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the whole test suite.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

kv_install_packages
kv_build "$KV_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=ON

export QT_QPA_PLATFORM=offscreen
# Tests that need a real OpenGL context find a display here; Mesa's software renderer gives
# OpenGL 4.5 core under Xvfb, so no graphics hardware or outside display is needed.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
      export KV_TEST_DISPLAY=":$n"
      break
    fi
  done
fi

# Real photographs for the image tests and benchmarks come from Debian's opencv-doc,
# mate-backgrounds and python3-skimage packages, downloaded and unpacked (not installed) into the
# build folder;
# tests skip with a message when they are absent.
export KV_TEST_IMAGES="${KV_TEST_IMAGES:-$KV_ROOT/build/test-images}"
bash "$KV_ROOT/scripts/fetch-test-images.sh" "$KV_TEST_IMAGES" || echo "Test photographs unavailable; the tests that need them will skip."

ctest --test-dir "$KV_ROOT/build" --output-on-failure -j "${KV_JOBS:-$(nproc)}" "$@"
