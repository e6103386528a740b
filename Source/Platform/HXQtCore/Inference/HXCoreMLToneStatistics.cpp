/*
 * Samples a photo on a regular grid and answers questions about its brightness, chroma and light
 * colour from the resulting tables. measure comes first: it fills histograms of linear luminance
 * and of chroma, plus sums of linear colour for each luminance bin. The other measurements read
 * only these tables, so they never go back to the pixels, and their precision is limited by the
 * bin width.
 */
#include "HXCoreMLToneStatistics.h"

#include <algorithm>
#include <cmath>

namespace {

// A channel at or above this 8-bit value counts as clipped: its colour says nothing about the
// light.
constexpr int kClippedChannel = 250;
// Grey world uses the mid-tones only: neither shadows (noise) nor the brightest pixels.
constexpr double kGreyWorldLow = 0.02;
constexpr double kGreyWorldHigh = 0.8;
// White patch: the brightest unclipped share of the samples.
constexpr double kWhitePatchShare = 0.03;
// Fewer qualifying samples than this share give no colour estimate.
constexpr double kMinColourShare = 0.01;

// Saves a power function per channel and sample. The table is built once, on first use, and C++
// makes that initialisation thread-safe.
const std::array<float, 256>& decodingTable()
{
    static const std::array<float, 256> sTable = [] {
        std::array<float, 256> table{};
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = float(HXCoreMLToneStatistics::linearFromEncoded(i / 255.0));
        return table;
    }();
    return sTable;
}

// The clamp is needed for full white: luminance 1.0 would index one past the last bin.
int luminanceBin(double inLuminance)
{
    return std::clamp(int(inLuminance * HXCoreMLToneStatistics::kLuminanceBins), 0,
                      HXCoreMLToneStatistics::kLuminanceBins - 1);
}

// The value below which inQuantile of the counts lie, in bin units, interpolated in its bin.
double quantileOf(const std::vector<long>& inCounts, long inTotal, double inQuantile)
{
    if (inTotal <= 0)
        return 0.0;
    // With counts {2, 6, 2} and quantile 0.5 the target is 5. Bin 0 reaches only 2, bin 1 reaches
    // 8, so the result is 1 + (5 - 2) / 6 = 1.5.
    const double target = std::clamp(inQuantile, 0.0, 1.0) * double(inTotal);
    double below = 0.0;
    for (size_t b = 0; b < inCounts.size(); ++b) {
        const double count = double(inCounts[b]);
        // Skipping empty bins avoids a division by zero and makes quantile 0 the lower edge of the
        // first occupied bin.
        if (count > 0.0 && below + count >= target)
            return double(b) + (target - below) / count;
        below += count;
    }
    return double(inCounts.size());
}

} // namespace

// The sRGB decoding curve, linear near black and a power above: 0.5 gives about 0.214. The input
// is not clamped.
double HXCoreMLToneStatistics::linearFromEncoded(double inEncoded)
{
    return inEncoded <= 0.04045 ? inEncoded / 12.92 : std::pow((inEncoded + 0.055) / 1.055, 2.4);
}

// The inverse curve, with the input limited to 0..1 first: 0.18 gives about 0.46.
double HXCoreMLToneStatistics::encodedFromLinear(double inLinear)
{
    const double v = std::clamp(inLinear, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

bool HXCoreMLToneStatistics::measure(const QImage& inImage)
{
    // Cleared before the image is checked, so a failed call leaves empty tables and not those of
    // the previous photo.
    mSamples = 0;
    mLuminance.assign(size_t(kLuminanceBins), 0);
    mColour.assign(size_t(kLuminanceBins), {0.0, 0.0, 0.0});
    mColourCount.assign(size_t(kLuminanceBins), 0);
    mChroma.assign(size_t(kChromaBins), 0);
    if (inImage.isNull() || inImage.width() <= 0 || inImage.height() <= 0)
        return false;
    // The cast of each scan line to QRgb below relies on this 32-bit format.
    const QImage image = inImage.convertToFormat(QImage::Format_RGB32);
    const long pixels = long(image.width()) * long(image.height());
    // The step applies to both axes, hence the square root: nine times kMaxSamples pixels give a
    // step of 3. Rounding up keeps the grid coarse enough.
    const int step = std::max(1, int(std::ceil(std::sqrt(double(pixels) / double(kMaxSamples)))));
    const std::array<float, 256>& decode = decodingTable();
    for (int y = step / 2; y < image.height(); y += step) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = step / 2; x < image.width(); x += step) {
            const QRgb p = line[x];
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            const float lr = decode[size_t(r)], lg = decode[size_t(g)], lb = decode[size_t(b)];
            // The weights sum to 1, so white has luminance 1.
            const double luminance = 0.2126 * lr + 0.7152 * lg + 0.0722 * lb;
            const int bin = luminanceBin(luminance);
            ++mLuminance[size_t(bin)];
            // Chroma is the spread of the encoded channels: (200, 150, 120) counts in bin 80.
            ++mChroma[size_t(std::max({r, g, b}) - std::min({r, g, b}))];
            // Clipped samples still count for luminance and chroma, so a bin's colour count can be
            // lower than its luminance count.
            if (r < kClippedChannel && g < kClippedChannel && b < kClippedChannel) {
                std::array<double, 3>& sum = mColour[size_t(bin)];
                sum[0] += lr;
                sum[1] += lg;
                sum[2] += lb;
                ++mColourCount[size_t(bin)];
            }
            ++mSamples;
        }
    }
    return mSamples > 0;
}

double HXCoreMLToneStatistics::luminanceQuantile(double inQuantile) const
{
    return quantileOf(mLuminance, mSamples, inQuantile) / kLuminanceBins;
}

double HXCoreMLToneStatistics::logAverageLuminance(double inLowQuantile, double inHighQuantile) const
{
    const int low = luminanceBin(luminanceQuantile(inLowQuantile));
    const int high = luminanceBin(luminanceQuantile(inHighQuantile));
    double sum = 0.0;
    long count = 0;
    // Both end bins count in full. If the low quantile lies in a higher bin than the high one, the
    // loop does not run and the result is 0.
    for (int b = low; b <= high; ++b) {
        const long n = mLuminance[size_t(b)];
        // Using the bin's centre keeps the logarithm finite in bin 0. Equal counts near 0.1 and
        // 0.4 average to about 0.2.
        sum += double(n) * std::log((b + 0.5) / kLuminanceBins);
        count += n;
    }
    return count > 0 ? std::exp(sum / double(count)) : 0.0;
}

double HXCoreMLToneStatistics::fractionAbove(double inLuminance) const
{
    return mSamples > 0 ? 1.0 - fractionBelow(inLuminance) : 0.0;
}

double HXCoreMLToneStatistics::fractionBelow(double inLuminance) const
{
    if (mSamples <= 0)
        return 0.0;
    const double position = std::clamp(inLuminance, 0.0, 1.0) * kLuminanceBins;
    const int whole = std::min(int(position), kLuminanceBins);
    double below = 0.0;
    for (int b = 0; b < whole; ++b)
        below += double(mLuminance[size_t(b)]);
    // Counts are taken as evenly spread within a bin: position 10.25 adds a quarter of bin 10. At
    // luminance 1 every bin is already summed and there is no partial one.
    if (whole < kLuminanceBins)
        below += (position - whole) * double(mLuminance[size_t(whole)]);
    return below / double(mSamples);
}

double HXCoreMLToneStatistics::chromaQuantile(double inQuantile) const
{
    return quantileOf(mChroma, mSamples, inQuantile) / (kChromaBins - 1);
}

bool HXCoreMLToneStatistics::greyWorld(std::array<double, 3>& outColour) const
{
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    long count = 0;
    for (int b = luminanceBin(kGreyWorldLow); b <= luminanceBin(kGreyWorldHigh); ++b) {
        for (int c = 0; c < 3; ++c)
            sum[size_t(c)] += mColour[size_t(b)][size_t(c)];
        count += mColourCount[size_t(b)];
    }
    // Needs at least one sample and about 1 percent of all samples. The green sum must be positive
    // because it is the divisor; outColour is untouched on failure.
    if (count < std::max(1L, long(kMinColourShare * double(mSamples))) || sum[1] <= 0.0)
        return false;
    // Relative to green the sample count cancels out: sums of 30, 20 and 10 give {1.5, 1, 0.5}.
    outColour = {sum[0] / sum[1], 1.0, sum[2] / sum[1]};
    return true;
}

bool HXCoreMLToneStatistics::whitePatch(std::array<double, 3>& outColour) const
{
    long unclipped = 0;
    for (long n : mColourCount)
        unclipped += n;
    const long wanted = std::max(1L, long(kWhitePatchShare * double(unclipped)));
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    long count = 0;
    // Walks down from the brightest bin and takes whole bins, so the count can exceed the wanted
    // share. For 10,000 unclipped samples about 300 are wanted.
    for (int b = kLuminanceBins - 1; b >= 0 && count < wanted; --b) {
        for (int c = 0; c < 3; ++c)
            sum[size_t(c)] += mColour[size_t(b)][size_t(c)];
        count += mColourCount[size_t(b)];
    }
    // The minimum is measured against all samples, clipped ones included, so a largely blown-out
    // photo can fail here: a million samples need about 300.
    if (count < std::max(1L, long(kMinColourShare * kWhitePatchShare * double(mSamples))) || sum[1] <= 0.0)
        return false;
    outColour = {sum[0] / sum[1], 1.0, sum[2] / sum[1]};
    return true;
}
