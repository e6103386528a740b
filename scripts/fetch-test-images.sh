#!/usr/bin/env bash
# Fetches the real photographs that the image tests and the benchmarks use into a cache folder:
# $KV_TEST_IMAGES, else the first argument, else build/test-images.
#
#   from opencv-doc (names kept):
#     rubberwhale1.png rubberwhale2.png basketball1.png basketball2.png aloeL.jpg aloeR.jpg
#     baboon.jpg fruits.jpg building.jpg box.png left01.jpg
#   from mate-backgrounds (camera-size JPEGs, renamed with their pixel size):
#     elephants-1920x1080.jpg elephants-3840x2160.jpg elephants-5640x3172.jpg
#         one photographed scene stored at three sizes (the package's abstract/Elephants*.jpg)
#     wood-2560x1920.jpg       nature/Wood.jpg
#     ladybird-2560x1600.jpg   nature/LadyBird.jpg
#   from python3-skimage (names kept):
#     astronaut.png (one face, eyes open) chelsea.png coffee.png rocket.jpg motorcycle_left.png
#
# Each package is downloaded (never installed) with apt-get download and unpacked with
# dpkg-deb -x in a scratch folder; only the listed images are kept, byte for byte. A package
# whose images are all in the cache is not downloaded again. Exits 1 when a package could not
# be fetched (the others are still fetched); tests and benchmarks that need a missing image skip
# it with a message.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEST="${KV_TEST_IMAGES:-${1:-$ROOT/build/test-images}}"

# Entries are CACHE-NAME=PATH-IN-PACKAGE, or a bare name when both are the same.
OPENCV_DOC=(
  rubberwhale1.png rubberwhale2.png
  basketball1.png basketball2.png
  aloeL.jpg aloeR.jpg
  baboon.jpg fruits.jpg building.jpg box.png left01.jpg
)
MATE_BACKGROUNDS=(
  elephants-1920x1080.jpg=abstract/Elephants.jpg
  elephants-3840x2160.jpg=abstract/Elephants_3840x2160.jpg
  elephants-5640x3172.jpg=abstract/Elephants_5640x3172.jpg
  wood-2560x1920.jpg=nature/Wood.jpg
  ladybird-2560x1600.jpg=nature/LadyBird.jpg
)
PYTHON3_SKIMAGE=(
  astronaut.png chelsea.png coffee.png rocket.jpg motorcycle_left.png
)

SCRATCH=""
cleanup() { if [ -n "$SCRATCH" ]; then rm -rf "$SCRATCH"; fi; }
trap cleanup EXIT

# fetch PACKAGE DATA-DIR ENTRY...: copies the entries from DATA-DIR inside the package into the
# cache (a compressed FILE.gz is unpacked). Returns 1 on any failure, leaving no partial file.
fetch() {
  local pkg="$1" data="$2" entry name src missing=0
  shift 2
  for entry in "$@"; do
    [ -s "$DEST/${entry%%=*}" ] || missing=1
  done
  if [ "$missing" -eq 0 ]; then
    echo "fetch-test-images: $pkg images are in $DEST"
    return 0
  fi
  if [ -z "$SCRATCH" ]; then
    SCRATCH="$(mktemp -d)" || return 1
  fi
  mkdir -p "$SCRATCH/$pkg" || return 1
  chmod 755 "$SCRATCH"
  chmod 777 "$SCRATCH/$pkg"   # apt-get download may drop to the _apt user
  if ! ( cd "$SCRATCH/$pkg" && apt-get download -q "$pkg" ); then
    echo "fetch-test-images: could not download $pkg" >&2
    return 1
  fi
  dpkg-deb -x "$SCRATCH/$pkg/${pkg}"_*.deb "$SCRATCH/$pkg/root" || return 1
  for entry in "$@"; do
    name="${entry%%=*}"
    src="$SCRATCH/$pkg/root/$data/${entry#*=}"
    if [ -f "$src" ]; then
      cp "$src" "$DEST/$name.part"
    elif [ -f "$src.gz" ]; then
      gunzip -c "$src.gz" > "$DEST/$name.part"
    else
      echo "fetch-test-images: ${entry#*=} is not in $pkg" >&2
      return 1
    fi && mv "$DEST/$name.part" "$DEST/$name" || { rm -f "$DEST/$name.part"; return 1; }
  done
  echo "fetch-test-images: copied $# images from $pkg into $DEST"
}

mkdir -p "$DEST"
status=0
fetch opencv-doc usr/share/doc/opencv-doc/examples/data "${OPENCV_DOC[@]}" || status=1
fetch mate-backgrounds usr/share/backgrounds/mate "${MATE_BACKGROUNDS[@]}" || status=1
fetch python3-skimage usr/lib/python3/dist-packages/skimage/data "${PYTHON3_SKIMAGE[@]}" || status=1
exit "$status"
