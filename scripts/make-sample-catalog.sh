#!/usr/bin/env bash
# Builds the sample catalog that ./run.sh gives the stand-in host: real photographs from
# Debian's python3-skimage, opencv-doc, mate-backgrounds and plasma-workspace-wallpapers packages
# (downloaded with apt-get download and unpacked, never installed), in a few folders, with three
# bursts (shifted and cropped frames, EXIF capture dates one second apart; one at a camera's
# size), camera-size photographs that carry an EXIF preview as a camera's do, two deliberately
# blurred copies (one small, one at a camera's size), a portrait with its eyes closed, a photo
# stored turned with an EXIF orientation, details of the other scenes (30 photos in all, enough
# to learn a look from), and JPEG, PNG and TIFF files. What each verdict has to show:
#   Blurry       Street/building-blurred.jpg and Nature/boats-blurred.jpg are the blurred ones;
#                every other photo is sharp as taken.
#   Eyes Closed  People/astronaut-eyes-closed.jpg, one second after People/astronaut.jpg (eyes
#                open): the same photograph with both eyes painted shut by kavora-sample-photo
#                --shut-eye (skin from just below each eye laid over it with a soft edge, a dark
#                lash line along the lower lid). The eye boxes were measured once on
#                astronaut.png with Kavora's face detector: the bounding boxes of dlib's 68-point
#                landmarks 36-41 and 42-47, read on the photo at 1, 2 and 4 times its size,
#                agreed within half a pixel. The detector then finds the eyes closed (eye aspect
#                ratio about 0.14 against its threshold of 0.2; 0.35 with the eyes open), and
#                still does with the boxes moved 2 pixels any way.
#   Previews     the Nature photos carry a 640-pixel EXIF preview (kavora-sample-photo
#                --preview), which the Test tab's Get Look writes out as LookImage.png.
# Tests/Tools/SampleCatalogTest.cpp builds the catalog and checks the closed eyes and the
# previews with Kavora's own face detector and preview reader.
#
#   scripts/make-sample-catalog.sh DIR
#
# The variants are made by kavora-sample-photo (built with the stand-in host; found in
# $KV_SAMPLE_PHOTO_TOOL or build/bin). A DIR that already holds this version of the catalog is
# left alone; one built by an older version gets the photos again (the host's state file and
# Kavora's folder beside them stay). The photographs come through scripts/fetch-test-images.sh
# into $KV_TEST_IMAGES (default build/test-images); with KV_NO_FETCH=1 the cache is used as it
# is, and a missing photograph is an error.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEST="${1:?usage: make-sample-catalog.sh DIR}"
CACHE="${KV_TEST_IMAGES:-$ROOT/build/test-images}"
TOOL="${KV_SAMPLE_PHOTO_TOOL:-$ROOT/build/bin/kavora-sample-photo}"
MARKER="$DEST/.sample-catalog"
# Raised whenever the photos change, so that a catalog built before gets them.
VERSION=2

if [ -f "$MARKER" ] && [ "$(cat "$MARKER")" = "$VERSION" ]; then
  echo "make-sample-catalog: $DEST is complete"
  exit 0
fi
if [ ! -x "$TOOL" ]; then
  echo "make-sample-catalog: $TOOL is missing (build the project first)" >&2
  exit 1
fi

# The images come through the shared fetch script (same cache).
if [ "${KV_NO_FETCH:-}" != 1 ]; then
  "$ROOT/scripts/fetch-test-images.sh" "$CACHE" >/dev/null || true
fi
for f in astronaut.png chelsea.png coffee.png rocket.jpg motorcycle_left.png fruits.jpg building.jpg baboon.jpg \
         elephants-3840x2160.jpg plasma-eveningglow-2560x1600.jpg plasma-path-2560x1600.jpg plasma-onestandsout-2560x1600.jpg; do
  if [ ! -s "$CACHE/$f" ]; then
    echo "make-sample-catalog: $f could not be fetched into $CACHE" >&2
    exit 1
  fi
done

# photo SOURCE OUT DATE [options...]: one photo of the catalog, made from a cached image.
COUNT=0
photo() {
  local src="$1" out="$2" date="$3"; shift 3
  mkdir -p "$(dirname "$DEST/$out")"
  "$TOOL" "$CACHE/$src" "$DEST/$out" --date "$date" "$@"
  COUNT=$((COUNT + 1))
}

mkdir -p "$DEST"
photo astronaut.png      People/astronaut.jpg          "2023:05:02 09:12:40"
# The eye boxes (X,Y,W,H in astronaut.png's pixels) are those the header says were measured.
photo astronaut.png      People/astronaut-eyes-closed.jpg "2023:05:02 09:12:41" --shut-eye 195,98,18,7 --shut-eye 238,101,18,6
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

# Nature: photographs at a camera's size, sharp as taken, each with the EXIF preview a camera
# writes; the blurred copy is a frame out of focus one second after the sharp one.
photo plasma-eveningglow-2560x1600.jpg  Nature/boats.jpg         "2023:05:12 19:40:10" --preview 640
photo plasma-eveningglow-2560x1600.jpg  Nature/boats-blurred.jpg "2023:05:12 19:40:11" --preview 640 --blur 6
photo plasma-path-2560x1600.jpg         Nature/forest-path.jpg   "2023:05:13 07:55:00" --preview 640
photo plasma-onestandsout-2560x1600.jpg Nature/moss.jpg          "2023:05:13 10:21:30" --preview 640

# Travel: details of the other scenes, so that the catalog has the 20 photos a look learns from.
i=0
for src in astronaut.png fruits.jpg coffee.png motorcycle_left.png building.jpg baboon.jpg chelsea.png rocket.jpg; do
  i=$((i + 1))
  photo "$src" "Travel/detail-$i.jpg" "2023:05:1$((i % 10)) 12:0$i:00" --crop 0.55 --shift "$((i * 9 - 40)),$((20 - i * 5))"
done

echo "$VERSION" > "$MARKER"
echo "make-sample-catalog: wrote $COUNT photos into $DEST"
