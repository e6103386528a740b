#!/usr/bin/env bash
# Builds the sample catalog that ./run.sh gives the stand-in host: real photographs from
# Debian's python3-skimage, opencv-doc and mate-backgrounds packages (downloaded with apt-get
# download and unpacked, never installed), in a few folders, with three bursts (shifted and
# cropped frames, EXIF capture dates one second apart; one at a camera's size), a deliberately
# blurred copy, a photo stored turned with an EXIF orientation, details of the other scenes (25
# photos in all, enough to learn a look from), and JPEG, PNG and TIFF files.
#
#   scripts/make-sample-catalog.sh DIR
#
# The variants are made by kavora-sample-photo (built with the stand-in host; found in
# $KV_SAMPLE_PHOTO_TOOL or build/bin). A DIR that already holds a complete catalog is left
# alone; downloaded images are cached in build/test-images.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEST="${1:?usage: make-sample-catalog.sh DIR}"
CACHE="${KV_TEST_IMAGES:-$ROOT/build/test-images}"
TOOL="${KV_SAMPLE_PHOTO_TOOL:-$ROOT/build/bin/kavora-sample-photo}"
MARKER="$DEST/.sample-catalog"

if [ -f "$MARKER" ]; then
  echo "make-sample-catalog: $DEST is complete"
  exit 0
fi
if [ ! -x "$TOOL" ]; then
  echo "make-sample-catalog: $TOOL is missing (build the project first)" >&2
  exit 1
fi

# The images come through the shared fetch script (same cache).
"$ROOT/scripts/fetch-test-images.sh" "$CACHE" >/dev/null || true
for f in astronaut.png chelsea.png coffee.png rocket.jpg motorcycle_left.png fruits.jpg building.jpg baboon.jpg elephants-3840x2160.jpg; do
  if [ ! -s "$CACHE/$f" ]; then
    echo "make-sample-catalog: $f could not be fetched into $CACHE" >&2
    exit 1
  fi
done

# photo SOURCE OUT DATE [options...]: one photo of the catalog, made from a cached image.
photo() {
  local src="$1" out="$2" date="$3"; shift 3
  mkdir -p "$(dirname "$DEST/$out")"
  "$TOOL" "$CACHE/$src" "$DEST/$out" --date "$date" "$@"
}

mkdir -p "$DEST"
photo astronaut.png      People/astronaut.jpg          "2023:05:02 09:12:40"
photo fruits.jpg         Market/fruits.jpg             "2023:05:03 11:20:05"
photo coffee.png         Market/coffee.tif             "2023:05:03 11:24:51"
photo motorcycle_left.png Street/motorcycle.png        "2023:05:04 16:02:13" --max-size 1600
photo building.jpg       Street/building.jpg           "2023:05:04 16:40:00"
photo building.jpg       Street/building-blurred.jpg   "2023:05:04 16:40:07" --blur 6
photo baboon.jpg         Animals/baboon.jpg            "2023:05:06 13:05:30" --orientation 6

# Bursts: frames of one scene a few pixels apart, one second apart.
for i in 0 1 2 3; do
  photo rocket.jpg "Bursts/rocket-$((i + 1)).jpg" "2023:05:08 10:15:0$i" --crop 0.9 --shift "$((i * 6)),$((i * 2))"
done
for i in 0 1 2; do
  photo chelsea.png "Bursts/chelsea-$((i + 1)).jpg" "2023:05:08 17:42:1$i" --crop 0.92 --shift "$((-i * 5)),$((i * 3))"
done
# A burst at a camera's size, which the blurry and closed-eyes job reduces to 1200 pixels.
for i in 0 1 2; do
  photo elephants-3840x2160.jpg "Bursts/elephants-$((i + 1)).jpg" "2023:05:09 08:30:0$i" --crop 0.9 --shift "$((i * 20)),$((i * 8))"
done

# Travel: details of the other scenes, so that the catalog has the 20 photos a look learns from.
i=0
for src in astronaut.png fruits.jpg coffee.png motorcycle_left.png building.jpg baboon.jpg chelsea.png rocket.jpg; do
  i=$((i + 1))
  photo "$src" "Travel/detail-$i.jpg" "2023:05:1$((i % 10)) 12:0$i:00" --crop 0.55 --shift "$((i * 9 - 40)),$((20 - i * 5))"
done

touch "$MARKER"
echo "make-sample-catalog: wrote $(find "$DEST" -type f ! -name '.*' | wc -l) photos into $DEST"
