#!/usr/bin/env bash
# Fetches the example photographs that the image tests use from Debian's opencv-doc package
# into a cache folder: $KV_TEST_IMAGES, else the first argument, else build/test-images.
# The package is downloaded (never installed) with apt-get download and unpacked with
# dpkg-deb -x in a scratch folder; only the listed images are kept. A cache that already holds
# every image is left alone. Tests that need the images skip when they are absent.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEST="${KV_TEST_IMAGES:-${1:-$ROOT/build/test-images}}"
IMAGES=(
  rubberwhale1.png rubberwhale2.png
  basketball1.png basketball2.png
  aloeL.jpg aloeR.jpg
  baboon.jpg fruits.jpg building.jpg box.png left01.jpg
)

mkdir -p "$DEST"
missing=0
for f in "${IMAGES[@]}"; do
  [ -s "$DEST/$f" ] || missing=1
done
if [ "$missing" -eq 0 ]; then
  echo "fetch-test-images: $DEST is complete"
  exit 0
fi

SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
chmod 777 "$SCRATCH"   # apt-get download may drop to the _apt user
( cd "$SCRATCH" && apt-get download -q opencv-doc )
dpkg-deb -x "$SCRATCH"/opencv-doc_*.deb "$SCRATCH/root"
SRC="$SCRATCH/root/usr/share/doc/opencv-doc/examples/data"
for f in "${IMAGES[@]}"; do
  if [ -f "$SRC/$f" ]; then
    cp "$SRC/$f" "$DEST/$f"
  elif [ -f "$SRC/$f.gz" ]; then
    gunzip -c "$SRC/$f.gz" > "$DEST/$f"
  else
    echo "fetch-test-images: $f is not in the package" >&2
    exit 1
  fi
done
echo "fetch-test-images: copied ${#IMAGES[@]} images into $DEST"
