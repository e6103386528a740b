#pragma once

#include <QImage>

#include <array>
#include <vector>

// What the auto tone and colour method (HXCoreMLAutoDevelop) measures on a rendition: the
// histogram of linear luminance, the histogram of chroma, and the distribution of the colours of
// the pixels that can tell the light's colour (neither clipped nor dark) in log-chroma terms:
// u = ln(blue / red), the temperature axis, and v = ln(green / sqrt(red * blue)), the tint axis,
// both 0 for a grey. Pixels are read as 8-bit sRGB on an even grid of at most about kMaxSamples
// points. One thread at a time.
class HXCoreMLToneStatistics {
public:
    static constexpr int kLuminanceBins = 4096;   // linear luminance 0..1
    static constexpr int kChromaBins = 256;       // max - min of the 8-bit channels
    static constexpr long kMaxSamples = 120000;
    static constexpr int kColourBins = 201;       // (u, v) each -2..2 in steps of 0.02

    // False (and no samples) for a null or empty image.
    bool measure(const QImage& inImage);
    long sampleCount() const { return mSamples; }

    // Linear luminance below which the share inQuantile (0..1) of the samples lies,
    // interpolated within its histogram bin.
    double luminanceQuantile(double inQuantile) const;
    // Geometric mean of the linear luminance of the samples between two quantiles.
    double logAverageLuminance(double inLowQuantile, double inHighQuantile) const;
    // Share of the samples whose linear luminance lies above / below the value.
    double fractionAbove(double inLuminance) const;
    double fractionBelow(double inLuminance) const;
    // Chroma (0..1) below which the share inQuantile of the samples lies.
    double chromaQuantile(double inQuantile) const;

    struct Chroma {
        double u = 0.0;
        double v = 0.0;
    };
    // The colour of the light, as the (u, v) of the surfaces that are grey under it: within the
    // box [inLow, inHigh] of each axis, the window of colours (kNeutralRadius) that holds the most
    // of the pixels' weight, a little in favour of windows near inStart, refined to the mean of
    // its colours. Pixels outside the window, among them the scene's saturated colours, take no
    // part. outShare: the part of the pixels' weight within the result's window (0 without
    // pixels, when the result is inStart).
    Chroma neutralChroma(Chroma inStart, Chroma inLow, Chroma inHigh, double* outShare) const;
    // The light's colour by grey edge: the (u, v) of the differences between neighbouring pixels,
    // which a scene's large areas of one colour sway far less than its mean colour; false
    // without such differences.
    bool greyEdge(Chroma* outChroma) const;
    // The part of the pixels' weight within inRadius of (u, v).
    double chromaShare(Chroma inAt, double inRadius) const;

    // sRGB decoding and encoding of one value 0..1.
    static double linearFromEncoded(double inEncoded);
    static double encodedFromLinear(double inLinear);

private:
    // The pixels' weight within inRadius of a (u, v), and its weighted sums of u and v.
    struct Window {
        double weight = 0.0, u = 0.0, v = 0.0;
    };
    Window window(Chroma inAt, double inRadius, bool inTapered) const;

    long mSamples = 0;
    std::vector<long> mLuminance;                 // kLuminanceBins counts
    std::vector<long> mChroma;                    // kChromaBins counts
    std::vector<double> mColours;                 // kColourBins x kColourBins weights over (u, v)
    double mColourWeight = 0.0;
    std::array<double, 3> mEdges{};               // sums of the red, green, blue edge norms' powers
};
