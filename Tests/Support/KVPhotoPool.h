#pragma once

// The real photographs of the test pool (scripts/fetch-test-images.sh) as the auto level and the
// white balance are judged on them: each photo's half (the methods are calibrated on one half
// and reported and tested on the other), whether it is level and has straight level lines, and
// what its colours are, all decided by looking at the photo. A third half, the fresh one, came after
// the methods had been tuned and looked at on the other two: it was labelled before any method was
// run on it. Also the colour casts that stand in
// for raw photos taken under other light. Header only, so that the report program can use it
// without the test library.

#include "HXQtCore/Inference/HXCoreMLToneStatistics.h"

#include "KVTestImages.h"

#include <QImage>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace KVTest {

enum class PoolHalf { Calibration, Report, Fresh };

enum class PoolLevel {
    Level,     // straight lines a person would level by (horizon, buildings, frames), and level
    Tilted,    // such lines, but the photo is tilted by ownLevel
    NoLines,   // no straight level lines: texture, foliage, curves, subjects at their own angles
    Unsure,    // lines, but whose level cannot be told to a degree: the targets leave it out
};

enum class PoolColour {
    Grey,         // monochrome: a cast on it says nothing of a method
    Ordinary,     // ordinary colours, neutral surfaces among them
    SceneColour,  // a scene's own strong colour (flowers, foliage, sky, sunset): not the light
};

struct PoolPhoto {
    const char* name;
    PoolHalf half;
    PoolLevel level;
    float ownLevel;   // degrees that level it, positive turning clockwise; 0 unless Tilted
    PoolColour colour;
    const char* seen;   // what decides the entries, as seen on the photo
};

// Near-copies (stereo pairs, one scene at three sizes) stay in one half. The photos that earlier
// tests and benchmarks were tuned on are in the calibration half; the sample catalog's rocket and
// the two scene-colour photos that pinned the old white balance are in the report half.
inline const std::vector<PoolPhoto>& photoPool()
{
    using H = PoolHalf;
    using L = PoolLevel;
    using C = PoolColour;
    static const std::vector<PoolPhoto> sPool = {
        // Calibration half.
        {"building.jpg", H::Calibration, L::Tilted, 1.1f, C::Ordinary, "facade seen from below, receding; the verticals meet above the centre a degree to the left"},
        {"rubberwhale1.png", H::Calibration, L::Level, 0, C::Ordinary, "toys; lattice's lower edge and box side level"},
        {"rubberwhale2.png", H::Calibration, L::Level, 0, C::Ordinary, "the same scene from beside"},
        {"left01.jpg", H::Calibration, L::Level, 0, C::Grey, "office; a chessboard held in perspective"},
        {"basketball1.png", H::Calibration, L::Level, 0, C::Grey, "room: door frames plumb"},
        {"basketball2.png", H::Calibration, L::Level, 0, C::Grey, "the same room, next frame"},
        {"camera.png", H::Calibration, L::Level, 0, C::Grey, "cameraman; level horizon and a tower"},
        {"leuvenA.jpg", H::Calibration, L::Level, 0, C::Ordinary, "street: houses plumb, eaves receding"},
        {"leuvenB.jpg", H::Calibration, L::Level, 0, C::Ordinary, "the same street from further on"},
        {"mate-storm-1920x1280.jpg", H::Calibration, L::Level, 0, C::Ordinary, "level horizon, road lines receding"},
        {"plant.jpg", H::Calibration, L::Level, 0, C::SceneColour, "potted plant; pot rim and box edges level"},
        {"plasma-bythewater-2560x1600.jpg", H::Calibration, L::Tilted, 1.0f, C::SceneColour, "far shore rises 1 degree to the right, deck boards receding"},
        {"plasma-darkesthour-2560x1600.jpg", H::Calibration, L::Level, 0, C::SceneColour, "misty lake, faint level shore"},
        {"plasma-path-2560x1600.jpg", H::Calibration, L::Level, 0, C::SceneColour, "forest: plumb trunks"},
        {"board.jpg", H::Calibration, L::Level, 0, C::SceneColour, "circuit board square to the frame"},
        {"licenseplate_motion.jpg", H::Calibration, L::Level, 0, C::Ordinary, "car from behind, blurred; bumper level"},
        {"fruits.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "fruit heap"},
        {"baboon.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "face and fur"},
        {"aloeL.jpg", H::Calibration, L::NoLines, 0, C::Ordinary, "aloe's leaves on patterned cloth"},
        {"aloeR.jpg", H::Calibration, L::NoLines, 0, C::Ordinary, "the same from beside"},
        {"ladybird-2560x1600.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "diagonal stem"},
        {"wood-2560x1920.jpg", H::Calibration, L::NoLines, 0, C::Ordinary, "deck boards in steep perspective"},
        {"elephants-1920x1080.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "painting of elephants, blue"},
        {"elephants-3840x2160.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "the same, larger"},
        {"elephants-5640x3172.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "the same, largest"},
        {"aero1.jpg", H::Calibration, L::NoLines, 0, C::Ordinary, "town from the air, oblique"},
        {"apple.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "apple; a pencil lies behind"},
        {"butterfly.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "butterfly on a striped leaf"},
        {"chicky_512.png", H::Calibration, L::NoLines, 0, C::Ordinary, "dog's face"},
        {"coffee.png", H::Calibration, L::NoLines, 0, C::SceneColour, "cup on a table, grain diagonal"},
        {"grass.png", H::Calibration, L::NoLines, 0, C::Grey, "grass texture"},
        {"mate-aqua-2560x1600.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "water drop, blue"},
        {"mate-freshflower-1600x1203.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "orange flower"},
        {"mate-garden-2560x1600.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "red flower, green ground"},
        {"mate-raindrops-1920x1200.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "green leaves with drops"},
        {"plasma-colorfulcups-2560x1600.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "cups from above"},
        {"plasma-volna-5120x2880.jpg", H::Calibration, L::NoLines, 0, C::SceneColour, "drawn beach, diagonal shore"},
        // Report half.
        {"rocket.jpg", H::Report, L::Level, 0, C::SceneColour, "rocket and towers plumb, towers converge upwards; dusk"},
        {"astronaut.png", H::Report, L::Level, 0, C::SceneColour, "portrait; model shuttle plumb; orange suit"},
        {"box.png", H::Report, L::Level, 0, C::Grey, "box front square to the frame"},
        {"home.jpg", H::Report, L::Level, 0, C::SceneColour, "palace seen from below: verticals converge, centre plumb"},
        {"messi5.jpg", H::Report, L::Level, 0, C::Ordinary, "footballer; pitch edge and boards level"},
        {"motorcycle_left.png", H::Report, L::Level, 0, C::Ordinary, "garage: shelves plumb"},
        {"motorcycle_right.png", H::Report, L::Level, 0, C::Ordinary, "the same from beside"},
        {"mate-dune-1680x1050.jpg", H::Report, L::Level, 0, C::SceneColour, "sea horizon level behind diagonal grass"},
        {"page.png", H::Report, L::Level, 0, C::Grey, "printed page, text lines level, page curled"},
        {"plasma-coldripple-2560x1600.jpg", H::Report, L::Level, 0, C::Grey, "jetty in fog, boards level"},
        {"plasma-eveningglow-2560x1600.jpg", H::Report, L::Level, 0, C::SceneColour, "boats on a shore, far shore level; sunset"},
        {"plasma-summer1am-2560x1600.jpg", H::Report, L::Level, 0, C::SceneColour, "lake horizon level; pink sky"},
        {"text_defocus.jpg", H::Report, L::Tilted, 2.5f, C::Grey, "defocused text, lines rise 2 to 3 degrees to the right"},
        {"mate-blinds-1920x1200.jpg", H::Report, L::NoLines, 0, C::SceneColour, "green leaf, veins diagonal"},
        {"mate-yellowflower-2560x1600.jpg", H::Report, L::NoLines, 0, C::SceneColour, "yellow flower"},
        {"aero3.jpg", H::Report, L::NoLines, 0, C::Ordinary, "town from the air, coast diagonal"},
        {"brick.png", H::Report, L::Level, 0, C::Grey, "brick paving in perspective: the joints meet above the centre, the middle one plumb"},
        {"chelsea.png", H::Report, L::NoLines, 0, C::Ordinary, "cat's face"},
        {"clock_motion.png", H::Report, L::NoLines, 0, C::Grey, "blurred clock on a wall"},
        {"coins.png", H::Report, L::NoLines, 0, C::Grey, "rows of coins"},
        {"gravel.png", H::Report, L::NoLines, 0, C::Grey, "gravel texture"},
        {"graf1.png", H::Report, L::NoLines, 0, C::SceneColour, "graffiti wall seen obliquely"},
        {"mate-greenmeadow-1280x1024.jpg", H::Report, L::NoLines, 0, C::SceneColour, "grass blades"},
        {"mate-twowings-2560x1600.jpg", H::Report, L::NoLines, 0, C::SceneColour, "dandelion seeds, orange blur"},
        {"moon.png", H::Report, L::NoLines, 0, C::Grey, "moon's surface"},
        {"orange.jpg", H::Report, L::NoLines, 0, C::SceneColour, "an orange"},
        {"plasma-fallenleaf-2560x1600.jpg", H::Report, L::NoLines, 0, C::SceneColour, "autumn leaves"},
        {"plasma-grey-2560x1600.jpg", H::Report, L::NoLines, 0, C::Grey, "curved bands of a facade"},
        {"plasma-onestandsout-2560x1600.jpg", H::Report, L::NoLines, 0, C::SceneColour, "moss from above"},
        {"plasma-kite-2560x1600.jpg", H::Report, L::NoLines, 0, C::SceneColour, "kite in a blue sky"},
        {"retina.jpg", H::Report, L::NoLines, 0, C::SceneColour, "retina, red"},
        {"squirrel_cls.jpg", H::Report, L::NoLines, 0, C::SceneColour, "squirrel on a diagonal branch, foliage"},
        {"hubble_deep_field.jpg", H::Report, L::NoLines, 0, C::Ordinary, "galaxies on black"},
        {"text_motion.jpg", H::Report, L::Unsure, 0, C::Grey, "text smeared upright by motion; its rows rise 2 to 7 degrees, curled"},
        // Fresh half.
        {"lomiri-wine-2560x3837.jpg", H::Fresh, L::Level, 0, C::Ordinary, "room: glass-block window level and plumb, a speaker plumb; a table in perspective"},
        {"lomiri-friends-2056x3088.jpg", H::Fresh, L::Level, 0, C::Ordinary, "two dogs at a window of a wooden house: boards level, posts plumb"},
        {"lomiri-bridge-4352x2448.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "bridge cables across the sky, diagonal; a far shore low in the frame, its hills leave its level unsure to a degree"},
        {"lomiri-free-2880x2160.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "a carved bird on a spring under a lamp, looked up at: the spring is plumb but leans 1 to 2 degrees in the frame"},
        {"lomiri-sunset-4272x2848.jpg", H::Fresh, L::Unsure, 0, C::SceneColour, "low sun over mountain ridges from a summit; a sundial's short pillar"},
        {"lomiri-aitzgorri-3088x2056.jpg", H::Fresh, L::NoLines, 0, C::Ordinary, "grey mountain ridge over a sloping meadow, autumn trees"},
        {"lomiri-analogpattern-2880x2160.jpg", H::Fresh, L::NoLines, 0, C::SceneColour, "embossed texture in green and violet"},
        {"lomiri-brushes-1365x1074.jpg", H::Fresh, L::NoLines, 0, C::SceneColour, "paint brushes in a jar, leaning every way"},
        {"lomiri-dragonfly-4224x3168.jpg", H::Fresh, L::NoLines, 0, C::SceneColour, "dragonfly on a twig in foliage, blue sky"},
        {"lomiri-fig-2572x1740.jpg", H::Fresh, L::NoLines, 0, C::SceneColour, "a fig in a red bowl on concrete, from above"},
        {"lomiri-greentock-2880x2160.jpg", H::Fresh, L::NoLines, 0, C::Ordinary, "white wall clock seen obliquely, the wall's corner diagonal"},
        {"lomiri-life-3088x2056.jpg", H::Fresh, L::NoLines, 0, C::Ordinary, "forest stream over grey rocks, trees leaning"},
        {"lomiri-picosdeeuropa-3264x2448.jpg", H::Fresh, L::NoLines, 0, C::Ordinary, "grey mountains and clouds behind a meadow with a path"},
        {"lomiri-seeding-5312x2988.jpg", H::Fresh, L::NoLines, 0, C::SceneColour, "dandelion clocks in grass against a low sun"},
        // Added to the fresh half later, labelled before any method was run on them; a snapshot's
        // own level is unsure when its plumb lines disagree by more than half a degree.
        {"lomiri-infinitesea-4096x4096.jpg", H::Fresh, L::Level, 0, C::SceneColour, "the milky way over a calm sea: the horizon level across the frame"},
        {"lomiri-kleiber-6028x3391.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "a nuthatch on a tree trunk that fills the left half; a trunk's lean is its own"},
        {"dlib-cars-2482x614.jpg", H::Fresh, L::Level, 0, C::Ordinary, "a street from a car: buildings plumb, the far road level"},
        {"dlib-cars-928x478.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "a street corner with taxis: a lamp post leans, the buildings plumb"},
        {"sklearn-china.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "a pagoda above a lake seen from a height: its pillars converge, the far shore faint"},
        {"dlib-2008_002079.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "a dinner table, a door behind: its posts lean half a degree and 1.5 degrees apart"},
        {"dlib-2007_007763.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "a family in a room: a door frame and a mirror, looked down at"},
        {"dlib-2008_001322.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "three people before a tree, a window frame at the right"},
        {"dlib-2008_002470.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "a group in a restaurant: a pillar, picture frames"},
        {"dlib-2008_004176.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "a group before a tiled wall in a shop, shelves"},
        {"dlib-2009_004587.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "two people by a wall's corner and a door frame"},
        {"dlib-2008_001009.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "two women in a dim room, a frame on the wall"},
        {"grace_hopper.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "a portrait before a flag: its folds, a gilt pole"},
        {"dlib-2008_002506.jpg", H::Fresh, L::NoLines, 0, C::Ordinary, "three men close up on a dark ground"},
        {"dlib-2008_007676.jpg", H::Fresh, L::NoLines, 0, C::Ordinary, "a group at a table at night, black behind"},
        {"dlib-portrait-565x800.jpg", H::Fresh, L::NoLines, 0, C::Ordinary, "a face close up, blurred ground"},
        {"sklearn-flower.jpg", H::Fresh, L::NoLines, 0, C::SceneColour, "a dahlia on dark foliage"},
        // The manual photographs of gimp-help-en, small as a web page shows them, labelled the same
        // way before any method was run on them: edges fitted by hand on the photo.
        {"gimp-taj.jpg", H::Fresh, L::Level, 0, C::Ordinary, "a marble tomb from its garden path: the terrace's edges and the corner minaret level and plumb within 0.2 degrees, the towers converge upwards"},
        {"gimp-soldiers.jpg", H::Fresh, L::Level, 0, C::Ordinary, "soldiers in red on a lawn, a stone building behind: its window frames plumb within 0.35 degrees"},
        {"gimp-panorama.jpg", H::Fresh, L::Level, 0, C::Ordinary, "a stitched panorama of fields and a river: the horizon level across the middle (0.16 degrees)"},
        {"gimp-castle.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "a castle on a rock far off under a blue sky: its walls too small to level by to a degree"},
        {"gimp-car.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "a red vintage car on a drive in three-quarter view, a fence and trees behind"},
        {"gimp-truck.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "a pick-up truck in an orchard, a tractor's pipes behind it, a hill: lines in perspective"},
        {"gimp-powerlines.jpg", H::Fresh, L::Unsure, 0, C::Ordinary, "power poles and pylons receding under clouds: the near pole leans 2.3 degrees, another 1.4 the other way"},
        {"gimp-duck.jpg", H::Fresh, L::NoLines, 0, C::SceneColour, "a duck on grass by green water: the bank runs down 9 degrees to the right"},
        {"gimp-flower.jpg", H::Fresh, L::NoLines, 0, C::SceneColour, "a yellow flower on green leaves"},
        {"gimp-squirrel.jpg", H::Fresh, L::NoLines, 0, C::Ordinary, "a squirrel among green blades, grey sky"},
        {"gimp-rose.jpg", H::Fresh, L::NoLines, 0, C::SceneColour, "an orange rose close up"},
        {"gimp-daisies.jpg", H::Fresh, L::NoLines, 0, C::Ordinary, "a field of white daisies"},
    };
    return sPool;
}

// The turns given to copies of each photo, in degrees clockwise.
constexpr float kPoolTurns[] = {-5.0f, -2.0f, 2.0f, 5.0f};

// A colour cast as light of another colour gives it: linear red, green and blue scaled, and the
// white balance that undoes it (a warm cast wants a lower temperature, a green one a magenta, that
// is higher, tint). No channel is raised, so the cast clips nothing that was not clipped: a raw
// file keeps its highlights under any light, and a cast that burnt out the whites would take away
// the very surfaces that show the light's colour.
struct PoolCast {
    const char* name;
    double red, green, blue;
    int temperatureSign;   // -1, 0 or 1: the way the suggested temperature must move from as shot
    int tintSign;
};

constexpr PoolCast kPoolCasts[] = {
    {"warm", 1.0, 0.8, 0.64, -1, 0},
    {"cool", 0.64, 0.8, 1.0, 1, 0},
    {"green", 0.8, 1.0, 0.8, 0, 1},
    {"magenta", 1.0, 0.8, 1.0, 0, -1},
};

// The as-shot white balance that the cast copies stand in for, as a raw file reports it.
constexpr float kPoolAsShotKelvin = 5500.0f;
constexpr float kPoolAsShotTint = 0.0f;

// How a suggestion is judged. Light that exists: 2500..12000 K, tint within 40 either way. Moved
// the right way: the cast copy's suggestion at least 5 mired (about 150 K at 5500 K) or 2 tint
// steps from the uncast photo's, the way that undoes the cast. Near as shot: within 20 mired
// (about 4950..6190 K) and 8 tint steps.
inline double miredShift(float inKelvin, float inFromKelvin = kPoolAsShotKelvin)
{
    return 1.0e6 / double(inKelvin) - 1.0e6 / double(inFromKelvin);
}

inline bool plausibleLight(float inKelvin, float inTint)
{
    return inKelvin >= 2500.0f && inKelvin <= 12000.0f && std::abs(inTint) <= 40.0f;
}

inline bool nearAsShot(float inKelvin, float inTint)
{
    return std::abs(miredShift(inKelvin)) <= 20.0 && std::abs(inTint - kPoolAsShotTint) <= 8.0f;
}

inline bool movedRightWay(const PoolCast& inCast, float inUncastKelvin, float inUncastTint, float inKelvin, float inTint)
{
    // A lower temperature is a higher mired value.
    if (inCast.temperatureSign != 0)
        return -inCast.temperatureSign * miredShift(inKelvin, inUncastKelvin) >= 5.0;
    return inCast.tintSign * (inTint - inUncastTint) >= 2.0f;
}

// The photo as the host exports it for Kavora's computations: at most 1024 pixels on its long side,
// never enlarged, 32-bit RGB.
inline QImage hostRendition(const QImage& inImage)
{
    constexpr int kSize = 1024;
    const QImage image = std::max(inImage.width(), inImage.height()) > kSize
                             ? inImage.scaled(kSize, kSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : inImage;
    return image.convertToFormat(QImage::Format_RGB32);
}

// A photo of the pool with its pixels as the host exports them.
struct PoolRendition {
    const PoolPhoto* photo;
    QImage rendition;
};

// The pool's photos that inKeep takes (a half, a kind), in the pool's order, as the host exports
// them; the names of those absent from the test images go to outAbsent.
template <typename Keep>
std::vector<PoolRendition> poolRenditions(Keep inKeep, QStringList* outAbsent)
{
    std::vector<PoolRendition> renditions;
    for (const PoolPhoto& photo : photoPool()) {
        if (!inKeep(photo))
            continue;
        const QImage image = testImage(QString::fromLatin1(photo.name));
        if (image.isNull())
            *outAbsent << QString::fromLatin1(photo.name);
        else
            renditions.push_back({&photo, hostRendition(image)});
    }
    return renditions;
}

// The same photos, none unless every one of them is there (a test skips then).
template <typename Keep>
std::vector<PoolRendition> allPoolRenditions(Keep inKeep)
{
    QStringList absent;
    std::vector<PoolRendition> renditions = poolRenditions(inKeep, &absent);
    return absent.isEmpty() ? renditions : std::vector<PoolRendition>();
}

// The photo with its linear light scaled per channel (clipped at white), as a camera would
// record it at another exposure or under light of another colour.
inline QImage relit(const QImage& inImage, double inRed, double inGreen, double inBlue)
{
    using Tone = HXCoreMLToneStatistics;
    int table[3][256];
    const double gains[3] = {inRed, inGreen, inBlue};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) {
            const double linear = Tone::linearFromEncoded(v / 255.0) * gains[c];
            table[c][v] = int(std::lround(Tone::encodedFromLinear(linear) * 255.0));
        }
    QImage image = inImage.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(table[0][qRed(line[x])], table[1][qGreen(line[x])], table[2][qBlue(line[x])]);
    }
    return image;
}

} // namespace KVTest
