#pragma once

#include <QImage>

#include <array>
#include <vector>

// What the auto tone and colour method (HXCoreMLAutoDevelop) measures on a rendition: the
// histogram of linear luminance, the histogram of chroma, and the mean linear colour of the
// mid-tones (grey world) and of the brightest unclipped pixels (white patch). Pixels are read
// as 8-bit sRGB on an even grid of at most about kMaxSamples points. One thread at a time.
class HXCoreMLToneStatistics {
public:
    static constexpr int kLuminanceBins = 4096;   // linear luminance 0..1
    static constexpr int kChromaBins = 256;       // max - min of the 8-bit channels
    static constexpr long kMaxSamples = 250000;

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

    // Mean linear red, green and blue, each divided by green; false when too few pixels qualify.
    bool greyWorld(std::array<double, 3>& outColour) const;
    bool whitePatch(std::array<double, 3>& outColour) const;

    // sRGB decoding and encoding of one value 0..1.
    static double linearFromEncoded(double inEncoded);
    static double encodedFromLinear(double inLinear);

private:
    long mSamples = 0;
    std::vector<long> mLuminance;                 // kLuminanceBins counts
    std::vector<std::array<double, 3>> mColour;   // per luminance bin: sums of unclipped colour
    std::vector<long> mColourCount;               // per luminance bin: unclipped samples
    std::vector<long> mChroma;                    // kChromaBins counts
};
