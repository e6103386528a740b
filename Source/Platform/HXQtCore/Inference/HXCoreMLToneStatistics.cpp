#include "HXCoreMLToneStatistics.h"

#include <algorithm>
#include <cmath>

namespace {

// A channel at or above this 8-bit value counts as clipped, and a pixel darker than this linear
// luminance as noise: the colour of neither says anything about the light.
constexpr int kClippedChannel = 250;
constexpr double kDarkLuminance = 0.01;
// The (u, v) grid: -kColourRange..kColourRange on each axis.
constexpr double kColourRange = 2.0;
constexpr double kColourStep = 2.0 * kColourRange / (HXCoreMLToneStatistics::kColourBins - 1);
// How near in (u, v) a colour must be to count as grey under a light, and how strongly the search
// prefers lights near its start.
constexpr double kNeutralRadius = 0.12;
constexpr double kStartPrior = 0.5;
constexpr int kShiftRounds = 12;
// Grey edge: the Minkowski norm (of power kEdgeNorm, sixthPower) of the colour differences between
// neighbouring samples, of samples that are neither clipped nor strongly saturated (encoded
// (max - min) / max).
constexpr double kEdgeNorm = 6.0;
constexpr int kEdgeSaturationNumerator = 3;   // at most 3 / 5
constexpr int kEdgeSaturationDenominator = 5;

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

// ln of the linear value of each 8-bit value (0 maps to ln of half a step; never used as such).
const std::array<float, 256>& logTable()
{
    static const std::array<float, 256> sTable = [] {
        std::array<float, 256> table{};
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = float(std::log(HXCoreMLToneStatistics::linearFromEncoded(std::max(i, 1) / 255.0)));
        return table;
    }();
    return sTable;
}

// The grey edge's Minkowski power, multiplied out.
double sixthPower(double inValue)
{
    const double square = inValue * inValue;
    return square * square * square;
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
    mSamples = 0;
    mLuminance.assign(size_t(kLuminanceBins), 0);
    mChroma.assign(size_t(kChromaBins), 0);
    mColours.assign(size_t(kColourBins) * kColourBins, 0.0);
    mColourWeight = 0.0;
    if (inImage.isNull() || inImage.width() <= 0 || inImage.height() <= 0)
        return false;
    const QImage image = inImage.convertToFormat(QImage::Format_RGB32);
    const long pixels = long(image.width()) * long(image.height());
    const int step = std::max(1, int(std::ceil(std::sqrt(double(pixels) / double(kMaxSamples)))));
    mEdges = {0.0, 0.0, 0.0};
    const std::array<float, 256>& decode = decodingTable();
    const std::array<float, 256>& logs = logTable();
    // The linear colour of the previous row's samples, for the grey edge; a negative red marks a
    // sample that takes no part.
    const int columns = (image.width() - step / 2 + step - 1) / step;
    std::vector<std::array<float, 3>> above(size_t(std::max(columns, 0))), current(above.size());
    bool haveAbove = false;
    auto addEdge = [this](const std::array<float, 3>& inA, const std::array<float, 3>& inB) {
        if (inA[0] < 0.0f || inB[0] < 0.0f)
            return;
        for (size_t c = 0; c < 3; ++c)
            mEdges[c] += sixthPower(double(inA[c] - inB[c]));
    };
    for (int y = step / 2; y < image.height(); y += step) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        size_t column = 0;
        for (int x = step / 2; x < image.width(); x += step, ++column) {
            const QRgb p = line[x];
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            const float lr = decode[size_t(r)], lg = decode[size_t(g)], lb = decode[size_t(b)];
            const int top = std::max({r, g, b});
            const int chroma = top - std::min({r, g, b});
            const bool edgeSample = top < kClippedChannel && top > 0
                                    && kEdgeSaturationDenominator * chroma <= kEdgeSaturationNumerator * top;
            current[column] = edgeSample ? std::array<float, 3>{lr, lg, lb} : std::array<float, 3>{-1.0f, 0.0f, 0.0f};
            if (column >= 1)
                addEdge(current[column - 1], current[column]);
            if (haveAbove)
                addEdge(above[column], current[column]);
            const double luminance = 0.2126 * lr + 0.7152 * lg + 0.0722 * lb;
            ++mLuminance[size_t(luminanceBin(luminance))];
            ++mChroma[size_t(chroma)];
            if (top < kClippedChannel && luminance >= kDarkLuminance && r > 0 && g > 0 && b > 0) {
                const double u = logs[size_t(b)] - logs[size_t(r)];
                const double v = logs[size_t(g)] - 0.5 * (logs[size_t(r)] + logs[size_t(b)]);
                // Within the grid both are positive, where truncating half a step up rounds.
                const double fu = (u + kColourRange) / kColourStep + 0.5;
                const double fv = (v + kColourRange) / kColourStep + 0.5;
                const int iu = int(fu), iv = int(fv);
                if (fu >= 0.0 && iu < kColourBins && fv >= 0.0 && iv < kColourBins) {
                    // Brighter surfaces tell the light better (less noise, more often white).
                    const double weight = std::sqrt(luminance);
                    mColours[size_t(iv) * kColourBins + size_t(iu)] += weight;
                    mColourWeight += weight;
                }
            }
            ++mSamples;
        }
        std::swap(above, current);
        haveAbove = true;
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

bool HXCoreMLToneStatistics::greyEdge(Chroma* outChroma) const
{
    if (mEdges[0] <= 0.0 || mEdges[1] <= 0.0 || mEdges[2] <= 0.0)
        return false;
    const double r = std::pow(mEdges[0], 1.0 / kEdgeNorm), g = std::pow(mEdges[1], 1.0 / kEdgeNorm),
                 b = std::pow(mEdges[2], 1.0 / kEdgeNorm);
    *outChroma = {std::log(b / r), std::log(g / std::sqrt(r * b))};
    return true;
}

HXCoreMLToneStatistics::Window HXCoreMLToneStatistics::window(Chroma inAt, double inRadius, bool inTapered) const
{
    Window w;
    const int reach = int(std::ceil(inRadius / kColourStep));
    const int cu = int(std::lround((inAt.u + kColourRange) / kColourStep));
    const int cv = int(std::lround((inAt.v + kColourRange) / kColourStep));
    for (int iv = std::max(0, cv - reach); iv <= std::min(kColourBins - 1, cv + reach); ++iv) {
        const double v = iv * kColourStep - kColourRange;
        for (int iu = std::max(0, cu - reach); iu <= std::min(kColourBins - 1, cu + reach); ++iu) {
            const double u = iu * kColourStep - kColourRange;
            const double d2 = ((u - inAt.u) * (u - inAt.u) + (v - inAt.v) * (v - inAt.v)) / (inRadius * inRadius);
            if (d2 > 1.0)
                continue;
            // Tapered (Epanechnikov) weights: the window's middle counts most.
            const double weight = mColours[size_t(iv) * kColourBins + size_t(iu)] * (inTapered ? 1.0 - d2 : 1.0);
            w.weight += weight;
            w.u += weight * u;
            w.v += weight * v;
        }
    }
    return w;
}

double HXCoreMLToneStatistics::chromaShare(Chroma inAt, double inRadius) const
{
    return mColourWeight > 0.0 ? window(inAt, inRadius, false).weight / mColourWeight : 0.0;
}

HXCoreMLToneStatistics::Chroma HXCoreMLToneStatistics::neutralChroma(Chroma inStart, Chroma inLow, Chroma inHigh,
                                                                     double* outShare) const
{
    *outShare = 0.0;
    if (mColourWeight <= 0.0)
        return inStart;
    // Whatever the light, the surfaces that are grey under it are usually the largest group of
    // alike colours: the fullest window of the box, on a grid of two bins.
    Chroma at = inStart;
    double bestScore = 0.0;
    const int lowU = std::max(0, int(std::ceil((inLow.u + kColourRange) / kColourStep)));
    const int highU = std::min(kColourBins - 1, int(std::floor((inHigh.u + kColourRange) / kColourStep)));
    const int lowV = std::max(0, int(std::ceil((inLow.v + kColourRange) / kColourStep)));
    const int highV = std::min(kColourBins - 1, int(std::floor((inHigh.v + kColourRange) / kColourStep)));
    for (int iv = lowV; iv <= highV; iv += 2) {
        for (int iu = lowU; iu <= highU; iu += 2) {
            const Chroma candidate{iu * kColourStep - kColourRange, iv * kColourStep - kColourRange};
            const double du = candidate.u - inStart.u, dv = candidate.v - inStart.v;
            const double prior = std::exp(-0.5 * (du * du + dv * dv) / (kStartPrior * kStartPrior));
            const double score = window(candidate, kNeutralRadius, false).weight * prior;
            if (score > bestScore) {
                bestScore = score;
                at = candidate;
            }
        }
    }
    // Refined to the mean of the colours around it (mean shift).
    for (int round = 0; round < kShiftRounds; ++round) {
        const Window w = window(at, kNeutralRadius, true);
        if (w.weight <= 0.0)
            break;
        const Chroma next{std::clamp(w.u / w.weight, inLow.u, inHigh.u), std::clamp(w.v / w.weight, inLow.v, inHigh.v)};
        const bool settled = std::abs(next.u - at.u) < 0.25 * kColourStep && std::abs(next.v - at.v) < 0.25 * kColourStep;
        at = next;
        if (settled)
            break;
    }
    *outShare = chromaShare(at, kNeutralRadius);
    return at;
}
