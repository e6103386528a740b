#include "HXCoreMLAutoDevelop.h"

#include "HXCoreMLToneStatistics.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Exposure brings the photo's key (the mid-tone estimate below) to middle grey, 18 % in linear
// light, and never pushes the brightest half percent more than one stop past white (whites and
// highlights take over from there).
constexpr double kMiddleGrey = 0.18;
constexpr double kMaxHighlightGain = 2.0;
constexpr double kExposureLimit = 4.0;

// Targets of the tone values, in sRGB-encoded luminance of the exposure-corrected photo.
constexpr double kTargetSpread = 0.6;       // between the 10th and 90th percentiles
constexpr double kTargetWhitePoint = 0.96;  // 99.5th percentile
constexpr double kTargetBlackPoint = 0.02;  // 0.5th percentile
constexpr double kBrightTone = 0.85;        // highlights: share above
constexpr double kDarkTone = 0.15;          // shadows: share below
constexpr double kClippedTone = 0.995;
constexpr double kCrushedTone = 0.005;

// Targets of the chroma distribution (max - min of the 8-bit channels, 0..1).
constexpr double kTargetMedianChroma = 0.16;
constexpr double kTargetHighChroma = 0.40;   // 90th percentile
constexpr double kMonochromeChroma = 0.02;   // a 90th percentile below this: no colour to work on

// White balance: the change of ln(blue / red) of daylight-like light per mired (about 0.96 from
// 6500 K to 3200 K), and the tint steps per unit of ln(green / magenta). The light is that under
// which the largest group of pixels is grey; the suggestion stays within light that exists
// (kPlausible..., widened to take in the as-shot values) and moves from as shot only as far as
// that estimate is sure: by kWhiteBalanceStrength of the measured cast when at least kSureShare of
// the pixels' weight is grey under it, not at all below kUnsureShare, the share needed growing
// with the light's distance from as shot in units of kFarLight. What sureness lacks, the grey
// edge fills at kUnsureEdgeWeight.
constexpr double kLogBlueRedPerMired = 0.0061;
constexpr double kTintPerLogGreen = 100.0;
constexpr double kWhiteBalanceStrength = 0.85;
constexpr double kUnsureShare = 0.04;
constexpr double kSureShare = 0.25;
constexpr double kUnsureEdgeWeight = 0.3;
constexpr double kFarLight = 0.4;
constexpr double kBeyondPlausible = 0.3;
constexpr double kDaylightKelvin = 5500.0;
constexpr double kMinPlausibleKelvin = 2500.0;
constexpr double kMaxPlausibleKelvin = 12000.0;
constexpr double kPlausibleTint = 40.0;
constexpr double kMinKelvin = 2000.0;
constexpr double kMaxKelvin = 50000.0;
constexpr double kTintLimit = 150.0;

double clampUnit(double inValue, double inLow = -1.0, double inHigh = 1.0)
{
    return std::clamp(inValue, inLow, inHigh);
}

// The 0..1 share of the way from inStart to inEnd that inValue has gone.
double ramp(double inValue, double inStart, double inEnd)
{
    return std::clamp((inValue - inStart) / (inEnd - inStart), 0.0, 1.0);
}

struct ToneValues {
    double exposure = 0, contrast = 0, highlights = 0, shadows = 0, whites = 0, blacks = 0;
    double vibrance = 0, saturation = 0;
};

ToneValues toneValues(const HXCoreMLToneStatistics& inStats)
{
    ToneValues v;
    // The key: halfway (in log terms) between the trimmed log-average and the median.
    const double logAverage = std::max(inStats.logAverageLuminance(0.01, 0.99), 1e-5);
    const double median = std::max(inStats.luminanceQuantile(0.5), 1e-5);
    const double key = std::sqrt(logAverage * median);
    double exposure = std::log2(kMiddleGrey / key);
    const double brightest = std::max(inStats.luminanceQuantile(0.995), 1e-5);
    if (exposure > 0.0)
        exposure = std::min(exposure, std::max(0.0, std::log2(kMaxHighlightGain / brightest)));
    v.exposure = std::clamp(exposure, -kExposureLimit, kExposureLimit);

    // Everything else is judged on the photo as the exposure leaves it.
    const double gain = std::exp2(v.exposure);
    auto encodedAt = [&](double inQuantile) {
        return HXCoreMLToneStatistics::encodedFromLinear(inStats.luminanceQuantile(inQuantile) * gain);
    };
    auto shareAbove = [&](double inEncoded) {
        return inStats.fractionAbove(HXCoreMLToneStatistics::linearFromEncoded(inEncoded) / gain);
    };
    auto shareBelow = [&](double inEncoded) {
        return inStats.fractionBelow(HXCoreMLToneStatistics::linearFromEncoded(inEncoded) / gain);
    };

    const double spread = encodedAt(0.9) - encodedAt(0.1);
    v.contrast = clampUnit(1.2 * (kTargetSpread - spread), -0.5, 0.5);
    v.highlights = -0.8 * ramp(shareAbove(kBrightTone), 0.03, 0.28);
    v.shadows = 0.7 * ramp(shareBelow(kDarkTone), 0.05, 0.35);
    v.whites = clampUnit(2.0 * (kTargetWhitePoint - encodedAt(0.995)), -0.6, 0.6)
               - 0.4 * ramp(shareAbove(kClippedTone), 0.005, 0.045);
    v.blacks = clampUnit(-3.0 * (encodedAt(0.005) - kTargetBlackPoint), -0.6, 0.3)
               + 0.4 * ramp(shareBelow(kCrushedTone), 0.005, 0.045);
    v.whites = clampUnit(v.whites);
    v.blacks = clampUnit(v.blacks);

    const double highChroma = inStats.chromaQuantile(0.9);
    if (highChroma >= kMonochromeChroma) {
        v.vibrance = clampUnit(2.5 * (kTargetMedianChroma - inStats.chromaQuantile(0.5)), -0.3, 0.5);
        v.saturation = clampUnit(0.8 * (kTargetHighChroma - highChroma), -0.3, 0.2);
    }
    return v;
}

// The white balance that neutralises the estimated colour of the light, relative to the as-shot
// values; the as-shot values when nothing can be estimated.
void whiteBalance(const HXCoreMLToneStatistics& inStats, double inAsShotKelvin, double inAsShotTint,
                  double* outKelvin, double* outTint)
{
    const double asShotMired = 1.0e6 / inAsShotKelvin;
    const double lowKelvin = std::min(kMinPlausibleKelvin, inAsShotKelvin);
    const double highKelvin = std::max(kMaxPlausibleKelvin, inAsShotKelvin);
    const double lowTint = std::min(-kPlausibleTint, inAsShotTint);
    const double highTint = std::max(kPlausibleTint, inAsShotTint);
    // The light's colour is sought among plausible lights only: a bluish rendition (u > 0) was lit
    // by light of fewer mireds than the as-shot setting assumed, a greenish one (v > 0) by light
    // that wants a magenta (positive) tint.
    const HXCoreMLToneStatistics::Chroma low{(asShotMired - 1.0e6 / lowKelvin) * kLogBlueRedPerMired,
                                             (lowTint - inAsShotTint) / kTintPerLogGreen};
    const HXCoreMLToneStatistics::Chroma high{(asShotMired - 1.0e6 / highKelvin) * kLogBlueRedPerMired,
                                              (highTint - inAsShotTint) / kTintPerLogGreen};
    // Sought a little beyond them and then held to them: the greys of a light at their edge are
    // still found as the light moves beyond it, so the suggestion stays at the edge instead of
    // jumping to another group of colours inside, and a cast back shows at once.
    const HXCoreMLToneStatistics::Chroma wideLow{low.u - kBeyondPlausible, low.v - kBeyondPlausible};
    const HXCoreMLToneStatistics::Chroma wideHigh{high.u + kBeyondPlausible, high.v + kBeyondPlausible};
    double share = 0.0;
    const HXCoreMLToneStatistics::Chroma found = inStats.neutralChroma({0.0, 0.0}, wideLow, wideHigh, &share);
    const HXCoreMLToneStatistics::Chroma light{std::clamp(found.u, low.u, high.u), std::clamp(found.v, low.v, high.v)};
    // A light far from as shot needs more grey surfaces to be believed: a scene's own pale colour
    // (a golden field, a blue mist) is the usual impostor.
    const double distance = std::hypot(light.u, light.v) / kFarLight;
    const double needed = 1.0 + distance * distance;
    const double sureness = std::clamp((share / needed - kUnsureShare) / (kSureShare - kUnsureShare), 0.0, 1.0);
    // Without grey surfaces to go by, the grey edge moves the suggestion a little, so that a cast
    // still shows; its colour is still partly the scene's, so never far.
    HXCoreMLToneStatistics::Chroma edge;
    if (!inStats.greyEdge(&edge))
        edge = {0.0, 0.0};
    edge = {std::clamp(edge.u, wideLow.u, wideHigh.u), std::clamp(edge.v, wideLow.v, wideHigh.v)};
    const double edgeWeight = kUnsureEdgeWeight * (1.0 - sureness);
    const double u = kWhiteBalanceStrength * (sureness * light.u + edgeWeight * edge.u);
    const double v = kWhiteBalanceStrength * (sureness * light.v + edgeWeight * edge.v);
    const double mired = asShotMired - u / kLogBlueRedPerMired;
    *outKelvin = std::clamp(1.0e6 / mired, lowKelvin, highKelvin);
    *outTint = std::clamp(inAsShotTint + kTintPerLogGreen * v, lowTint, highTint);
}

} // namespace

HXCoreMLAutoDevelop::~HXCoreMLAutoDevelop()
{
    HXImageRelease(mImage);
    HXColorProfileRelease(mProfile);
}

void HXCoreMLAutoDevelop::setInputImage(HXImageRef inImage)
{
    HXImageRetain(inImage);
    HXImageRelease(mImage);
    mImage = inImage;
}

void HXCoreMLAutoDevelop::setInputColorProfile(HXColorProfileRef inProfile)
{
    HXColorProfileRetain(inProfile);
    HXColorProfileRelease(mProfile);
    mProfile = inProfile;
}

int HXCoreMLAutoDevelop::evaluate(const HXCoreMLModelInfo&, HXProgressRef)
{
    if (mProfile && HXColorProfileGetColorSpace(mProfile) != QColorSpace(QColorSpace::SRgb)) {
        HXLog(HXLogLevel::Warning, QStringLiteral("HXCoreMLAutoDevelop: only sRGB renditions are measured"));
        HX_LOG_STATUS(kHXStatusNotSupported);
        return kHXStatusNotSupported;
    }
    HXCoreMLToneStatistics stats;
    if (!stats.measure(HXImageGetQImage(mImage))) {
        HXLog(HXLogLevel::Warning, QStringLiteral("HXCoreMLAutoDevelop: no image to measure"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const ToneValues tone = toneValues(stats);
    mExposure = float(tone.exposure);
    mContrast = float(tone.contrast);
    mHighlights = float(tone.highlights);
    mShadows = float(tone.shadows);
    mWhites = float(tone.whites);
    mBlacks = float(tone.blacks);
    mVibrance = float(tone.vibrance);
    mSaturation = float(tone.saturation);

    const double asShotKelvin =
        mAsShotTemperature > 0.0f ? std::clamp(double(mAsShotTemperature), kMinKelvin, kMaxKelvin) : kDaylightKelvin;
    double kelvin = 0.0, tint = 0.0;
    whiteBalance(stats, asShotKelvin, std::clamp(double(mAsShotTint), -kTintLimit, kTintLimit), &kelvin, &tint);
    mTemperature = float(kelvin);
    mTint = float(tint);
    return kHXStatusOK;
}
