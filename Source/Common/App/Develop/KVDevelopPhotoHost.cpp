// What a develop record sends to Lightroom: the tone and white-balance values and the crop.

#include "KVDevelopPhoto.h"

#include "Common/App/Support/KVConstants.h"

#include "HXQtCore/Graphics/HXCoreImageUtils.h"

#include <QMatrix4x4>
#include <QPointF>

#include <algorithm>
#include <cmath>

namespace {

// Lightroom's ranges of the values Kavora sends.
constexpr double kExposureLimit = 5.0;
constexpr double kToneLimit = 100.0;
constexpr double kMinKelvin = 2000.0;
constexpr double kMaxKelvin = 50000.0;
constexpr double kTintLimit = 150.0;
constexpr double kIncrementalLimit = 100.0;
// An ML white-balance unit in Lightroom's incremental steps, for photos that are not raw.
constexpr double kIncrementalScale = 0.25 * 100.0;
constexpr double kAsShotIncremental = 0.0;

// Half away from zero, which std::round is; named for the formulas below.
double roundHalfAway(double inValue)
{
    return std::round(inValue);
}

// Where a corner of the crop goes, and what the host's coordinates are divided by, for one EXIF
// orientation (see hostCropRect).
struct OrientationRow {
    bool firstRight, firstBottom;   // the first corner: right (else left), bottom (else top)
    int map;                        // which mapping of (x, y) below
    bool quarterTurn;               // divide by H, W instead of W, H
};

const OrientationRow kOrientations[8] = {
    {false, false, 1, false},   // 1: top-left, bottom-right; (x, y)
    {true, false, 2, false},    // 2: top-right, bottom-left; (W - x, y)
    {true, true, 3, false},     // 3: bottom-right, top-left; (W - x, H - y)
    {false, true, 4, false},    // 4: bottom-left, top-right; (x, H - y)
    {true, true, 5, true},      // 5: bottom-right, top-left; (H - y, W - x)
    {true, false, 6, true},     // 6: top-right, bottom-left; (y, W - x)
    {false, false, 7, true},    // 7: top-left, bottom-right; (y, x)
    {false, true, 8, true},     // 8: bottom-left, top-right; (H - y, x)
};

QPointF orient(int inMap, const QPointF& inPoint, double inWidth, double inHeight)
{
    const double x = inPoint.x(), y = inPoint.y();
    switch (inMap) {
    case 2: return QPointF(inWidth - x, y);
    case 3: return QPointF(inWidth - x, inHeight - y);
    case 4: return QPointF(x, inHeight - y);
    case 5: return QPointF(inHeight - y, inWidth - x);
    case 6: return QPointF(y, inWidth - x);
    case 7: return QPointF(y, x);
    case 8: return QPointF(inHeight - y, x);
    default: return QPointF(x, y);
    }
}

} // namespace

void KVDevelopPhoto::applyTone(KVStyleSettings& ioSettings) const
{
    if (!lai_computed)
        return;
    const double a = double(lai_tone_amount);
    auto tone = [a](double inValue) { return std::clamp(roundHalfAway(a * inValue * 100.0), -kToneLimit, kToneLimit); };
    ioSettings.setExposure(std::clamp(roundHalfAway(a * exposure * 100.0) / 100.0, -kExposureLimit, kExposureLimit));
    ioSettings.setContrast(std::clamp(roundHalfAway((contrast_bias + contrast) * a * 100.0), -kToneLimit, kToneLimit));
    ioSettings.setHighlights(tone(highlights));
    ioSettings.setShadows(tone(shadows));
    ioSettings.setWhites(tone(whites));
    ioSettings.setBlacks(tone(blacks));
    ioSettings.setVibrance(std::clamp(roundHalfAway((vibrance_bias + vibrance) * a * 100.0), -kToneLimit, kToneLimit));
    ioSettings.setSaturation(tone(saturation));
    ioSettings.setRaw(tier1);
}

void KVDevelopPhoto::applyWhiteBalance(KVStyleSettings& ioSettings) const
{
    if (!lai_computed)
        return;
    const double a = double(lai_white_balance_amount);
    const double asShotWeight = std::max(1.0 - a, 0.0);
    if (tier1) {
        ioSettings.setTemperature(std::clamp(
            roundHalfAway((temperature_bias + temperature) * a + asShotWeight * default_temperature), kMinKelvin, kMaxKelvin));
        ioSettings.setTint(
            std::clamp(roundHalfAway(asShotWeight * default_tint + a * tint), -kTintLimit, kTintLimit));
        ioSettings.setRaw(true);
        return;
    }
    // Incremental values: the as-shot white balance is 0 in them, so its weighted share adds
    // nothing, and comes out the same every time, as the comparison with Lightroom's report
    // needs.
    const double asShot = asShotWeight * kAsShotIncremental;
    ioSettings.setTemperature(
        std::clamp(roundHalfAway(temperature * kIncrementalScale * a + asShot), -kIncrementalLimit, kIncrementalLimit));
    ioSettings.setTint(std::clamp(roundHalfAway(tint * kIncrementalScale * a + asShot), -kIncrementalLimit, kIncrementalLimit));
}

void KVDevelopPhoto::applyToneOff(KVStyleSettings& ioSettings) const
{
    for (const QString* key : {&kKVExposure, &kKVContrast, &kKVHighlights, &kKVShadows, &kKVWhites, &kKVBlacks,
                               &kKVVibrance, &kKVSaturation})
        ioSettings.setValue(*key, 0.0);
    ioSettings.setRaw(tier1);
}

void KVDevelopPhoto::hostCropRect(double& outLeft, double& outTop, double& outRight, double& outBottom,
                                  double& outAngle) const
{
    outLeft = 0.0;
    outTop = 0.0;
    outRight = 1.0;
    outBottom = 1.0;
    outAngle = 0.0;
    const float w = float(dimensions.width()), h = float(dimensions.height());
    const float theta = auto_level_angle;
    // Without a size there is nothing to place the crop in: the full frame, never a division
    // by zero on the wire.
    if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(theta))
        return;

    // R: the level rotation about the image's centre; R': then moved so that the turned
    // image's bounding box starts at the origin.
    const HXRectF frame{0.0f, 0.0f, w, h};
    QMatrix4x4 rotation;
    rotation.translate(w / 2.0f, h / 2.0f);
    rotation.rotate(theta, 0.0f, 0.0f, 1.0f);
    rotation.translate(-w / 2.0f, -h / 2.0f);
    const HXRectF box = HXRectFMap(rotation, frame);
    QMatrix4x4 placed;
    placed.translate(-box.x, -box.y);
    placed = placed * rotation;
    const HXRectF placedBox = HXRectFMap(placed, frame);
    const QMatrix4x4 inverse = placed.inverted();
    const HXRectF crop = HXRectFFromResIndependent(placedBox, auto_crop_ri);

    const OrientationRow& row = kOrientations[orientation >= 1 && orientation <= 8 ? orientation - 1 : 0];
    const double left = crop.x, right = crop.x + crop.width, top = crop.y, bottom = crop.y + crop.height;
    const QPointF first(row.firstRight ? right : left, row.firstBottom ? bottom : top);
    const QPointF second(row.firstRight ? left : right, row.firstBottom ? top : bottom);
    const QPointF q1 = orient(row.map, inverse.map(first), w, h);
    const QPointF q2 = orient(row.map, inverse.map(second), w, h);
    const double dx = row.quarterTurn ? h : w, dy = row.quarterTurn ? w : h;
    const double values[] = {q1.x() / dx, q1.y() / dy, q2.x() / dx, q2.y() / dy};
    for (double v : values) {
        if (!std::isfinite(v))
            return;
    }
    outLeft = std::clamp(values[0], 0.0, 1.0);
    outTop = std::clamp(values[1], 0.0, 1.0);
    outRight = std::clamp(values[2], 0.0, 1.0);
    outBottom = std::clamp(values[3], 0.0, 1.0);
    outAngle = -double(theta);
}
