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
# A larger pool of real photographs for calibrating and checking the image measures (blur,
# level, white balance) on one half and reporting on the other:
#   from opencv-doc: apple.jpg board.jpg butterfly.jpg home.jpg leuvenA.jpg leuvenB.jpg
#     messi5.jpg orange.jpg squirrel_cls.jpg aero1.jpg aero3.jpg graf1.png chicky_512.png
#     plant.jpg, and three photographs that are blurred as taken: licenseplate_motion.jpg
#     text_defocus.jpg text_motion.jpg
#   from mate-backgrounds (nature/, renamed mate-NAME-WxH.jpg): aqua, blinds, dune, freshflower,
#     garden, greenmeadow, raindrops, storm, twowings, yellowflower
#   from plasma-workspace-wallpapers (the photographs among them, renamed plasma-NAME-WxH.jpg):
#     bythewater, coldripple, colorfulcups, darkesthour, eveningglow, fallenleaf, grey, kite,
#     onestandsout, path, summer1am, volna
#   from python3-skimage: camera.png brick.png grass.png gravel.png coins.png
#     motorcycle_right.png hubble_deep_field.jpg retina.jpg moon.png clock_motion.png page.png
#
# A third set, which no method was tuned on or looked at while tuning, to report on last:
#   from lomiri-wallpapers-16.04 (the photographs among them, renamed lomiri-NAME-WxH.jpg):
#     aitzgorri, analogpattern, bridge, brushes, dragonfly, fig, free, friends, greentock, life,
#     picosdeeuropa, seeding, sunset, wine
#   and, added to it later and labelled before any method was run on them:
#   from lomiri-wallpapers-20.04 (the photographs among them): infinitesea, kleiber
#   from libdlib19.1 (its examples' snapshots, renamed dlib-NAME.jpg, and two street scenes,
#     dlib-cars-WxH.jpg; not the collages)
#   from python3-sklearn: sklearn-china.jpg sklearn-flower.jpg
#   from python-matplotlib-data: grace_hopper.jpg
#   from gimp-help-en (the manual's example photographs, renamed gimp-NAME.jpg): taj, soldiers,
#     panorama, castle, car, truck, powerlines, duck, flower, squirrel, rose, daisies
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
  apple.jpg board.jpg butterfly.jpg home.jpg leuvenA.jpg leuvenB.jpg messi5.jpg orange.jpg
  squirrel_cls.jpg aero1.jpg aero3.jpg graf1.png chicky_512.png
  plant.jpg=../alphamat/input_images/plant.jpg
  licenseplate_motion.jpg text_defocus.jpg text_motion.jpg
)
MATE_BACKGROUNDS=(
  elephants-1920x1080.jpg=abstract/Elephants.jpg
  elephants-3840x2160.jpg=abstract/Elephants_3840x2160.jpg
  elephants-5640x3172.jpg=abstract/Elephants_5640x3172.jpg
  wood-2560x1920.jpg=nature/Wood.jpg
  ladybird-2560x1600.jpg=nature/LadyBird.jpg
  mate-aqua-2560x1600.jpg=nature/Aqua.jpg
  mate-blinds-1920x1200.jpg=nature/Blinds.jpg
  mate-dune-1680x1050.jpg=nature/Dune.jpg
  mate-freshflower-1600x1203.jpg=nature/FreshFlower.jpg
  mate-garden-2560x1600.jpg=nature/Garden.jpg
  mate-greenmeadow-1280x1024.jpg=nature/GreenMeadow.jpg
  mate-raindrops-1920x1200.jpg=nature/RainDrops.jpg
  mate-storm-1920x1280.jpg=nature/Storm.jpg
  mate-twowings-2560x1600.jpg=nature/TwoWings.jpg
  mate-yellowflower-2560x1600.jpg=nature/YellowFlower.jpg
)
PLASMA_WALLPAPERS=(
  plasma-bythewater-2560x1600.jpg=BytheWater/contents/images/2560x1600.jpg
  plasma-coldripple-2560x1600.jpg=ColdRipple/contents/images/2560x1600.jpg
  plasma-colorfulcups-2560x1600.jpg=ColorfulCups/contents/images/2560x1600.jpg
  plasma-darkesthour-2560x1600.jpg=DarkestHour/contents/images/2560x1600.jpg
  plasma-eveningglow-2560x1600.jpg=EveningGlow/contents/images/2560x1600.jpg
  plasma-fallenleaf-2560x1600.jpg=FallenLeaf/contents/images/2560x1600.jpg
  plasma-grey-2560x1600.jpg=Grey/contents/images/2560x1600.jpg
  plasma-kite-2560x1600.jpg=Kite/contents/images/2560x1600.jpg
  plasma-onestandsout-2560x1600.jpg=OneStandsOut/contents/images/2560x1600.jpg
  plasma-path-2560x1600.jpg=Path/contents/images/2560x1600.jpg
  plasma-summer1am-2560x1600.jpg=summer_1am/contents/images/2560x1600.jpg
  plasma-volna-5120x2880.jpg=Volna/contents/images/5120x2880.jpg
)
LOMIRI_WALLPAPERS=(
  lomiri-aitzgorri-3088x2056.jpg=aitzgorri_by_Aitzol_Berasategi.jpg
  lomiri-analogpattern-2880x2160.jpg=analogpattern_by_Peter_Nerlich.jpg
  lomiri-bridge-4352x2448.jpg=Bridge_by_Sander_Klootwijk.jpg
  lomiri-brushes-1365x1074.jpg=Picture_1A_by_freespace.jpg
  lomiri-dragonfly-4224x3168.jpg=Dragonfly_by_Bolly.jpg
  lomiri-fig-2572x1740.jpg=Picture_0B_by_freespace.jpg
  lomiri-free-2880x2160.jpg=free_by_Peter_Nerlich.jpg
  lomiri-friends-2056x3088.jpg=friends_by_Aitzol_Berasategi.jpg
  lomiri-greentock-2880x2160.jpg=greentock_by_Peter_Nerlich.jpg
  lomiri-life-3088x2056.jpg=life_by_Aitzol_Berasategi.jpg
  lomiri-picosdeeuropa-3264x2448.jpg=picosdeeuropa_by_Aitzol_Berasategi.jpg
  lomiri-seeding-5312x2988.jpg=seeding_by_Clements_Engelhardt.jpg
  lomiri-sunset-4272x2848.jpg=sunset_by_Aitzol_Berasategi.jpg
  lomiri-wine-2560x3837.jpg=Wine_by_Jakkub_Mede.jpg
)
LOMIRI_WALLPAPERS_2004=(
  lomiri-infinitesea-4096x4096.jpg=Infinite-Sea_by_Aury88.jpg
  lomiri-kleiber-6028x3391.jpg=Kleiber_by_Lukas_Baubkus.jpg
)
DLIB_EXAMPLES=(
  dlib-2007_007763.jpg=faces/2007_007763.jpg
  dlib-2008_001009.jpg=faces/2008_001009.jpg
  dlib-2008_001322.jpg=faces/2008_001322.jpg
  dlib-2008_002079.jpg=faces/2008_002079.jpg
  dlib-2008_002470.jpg=faces/2008_002470.jpg
  dlib-2008_002506.jpg=faces/2008_002506.jpg
  dlib-2008_004176.jpg=faces/2008_004176.jpg
  dlib-2008_007676.jpg=faces/2008_007676.jpg
  dlib-2009_004587.jpg=faces/2009_004587.jpg
  dlib-portrait-565x800.jpg=faces/Tom_Cruise_avp_2014_4.jpg
  dlib-cars-928x478.jpg=mmod_cars_test_image.jpg
  dlib-cars-2482x614.jpg=mmod_cars_test_image2.jpg
)
SKLEARN_IMAGES=(
  sklearn-china.jpg=china.jpg
  sklearn-flower.jpg=flower.jpg
)
MATPLOTLIB_SAMPLES=(
  grace_hopper.jpg
)
GIMP_HELP_EN=(
  gimp-taj.jpg=filters/examples/taj_orig.jpg
  gimp-soldiers.jpg=tutorials/quickie-flip-example-source.jpg
  gimp-panorama.jpg=filters/examples/map/little_planet-equirect.jpg
  gimp-castle.jpg=tutorials/quickie-scale-example.jpg
  gimp-car.jpg=tutorials/quickie-jpeg-example.jpg
  gimp-truck.jpg=tutorials/tone-mapping/apple-orchard-truck-from-camera.jpg
  gimp-powerlines.jpg=tutorials/tone-mapping/power-lines.jpg
  gimp-duck.jpg=tutorials/quickie-crop-example-source.jpg
  gimp-flower.jpg=tutorials/quickie-remove-background-source.jpg
  gimp-squirrel.jpg=filters/examples/light-and-shadow/vignette-ex-orig.jpg
  gimp-rose.jpg=filters/examples/distort/spherize-ex-orig.jpg
  gimp-daisies.jpg=filters/examples/blur/mean_curvature-ex-1.jpg
)
PYTHON3_SKIMAGE=(
  astronaut.png chelsea.png coffee.png rocket.jpg motorcycle_left.png
  camera.png brick.png grass.png gravel.png coins.png motorcycle_right.png
  hubble_deep_field.jpg retina.jpg moon.png clock_motion.png page.png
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
fetch plasma-workspace-wallpapers usr/share/wallpapers "${PLASMA_WALLPAPERS[@]}" || status=1
fetch lomiri-wallpapers-16.04 usr/share/backgrounds "${LOMIRI_WALLPAPERS[@]}" || status=1
fetch lomiri-wallpapers-20.04 usr/share/backgrounds "${LOMIRI_WALLPAPERS_2004[@]}" || status=1
fetch libdlib19.1 usr/share/doc/libdlib19.1/examples "${DLIB_EXAMPLES[@]}" || status=1
fetch python3-sklearn usr/lib/python3/dist-packages/sklearn/datasets/images "${SKLEARN_IMAGES[@]}" || status=1
fetch python-matplotlib-data usr/share/matplotlib/mpl-data/sample_data "${MATPLOTLIB_SAMPLES[@]}" || status=1
fetch gimp-help-en usr/share/gimp/2.0/help/en/images "${GIMP_HELP_EN[@]}" || status=1
exit "$status"
