#pragma once

#include <QImage>

#include <vector>

// The look descriptor behind the image encoder ("image-embedding"): 640 numbers that say how a
// photo is rendered (its tone curve, colour balance, saturation, split toning, local contrast
// and tonal layout) rather than what it shows. A deterministic classical method, no trained
// model: every block is a histogram of the photo's pixels.
//
// The photo is reduced (area averaging) until its longer side is at most kWorkingSide pixels,
// read as sRGB and converted to CIELAB (D65). Eight histograms follow, each with soft
// (linearly interpolated) binning, normalised to a sum of 1:
//
//   block              values  content
//   tone                   48  L* over 0..100
//   channel curves        120  the encoded R, G and B values, 40 bins each
//   colour balance        144  a* and b* jointly, 12 x 12 over -48..48 (outer bins take the rest)
//   saturation             32  chroma C*ab over 0..80
//   hue                    32  hue angle, each pixel weighted by its chroma
//   split toning          144  a* and b* jointly (6 x 6 over -36..36) in four L* bands
//                              (0-25, 25-50, 50-75, 75-100), each band normalised on its own
//   local contrast         48  |L* - blurred L*| at two scales (sigma 1.5 and 6 px), 24 bins
//                              over 0..24 each
//   tonal layout           72  L* histograms (8 bins) of the nine cells of a 3 x 3 grid
//
// Each histogram enters as the square roots of its bins times a block weight, and the whole is
// L2-normalised. The cosine of two descriptors is then the weighted mean of the Bhattacharyya
// coefficients of their histograms (1 for equal histograms, 0 for disjoint ones): photos
// developed alike land near each other whatever their subject, and the layout block keeps a
// little of the scene. One thread per call; no shared state.
class HXCoreMLLookDescriptor {
public:
    static constexpr int kLength = 640;
    static constexpr int kWorkingSide = 256;

    HXCoreMLLookDescriptor() = delete;

    // The descriptor of inImage (any format; its colour space when it carries one, else sRGB).
    // kHXStatusBadInput for a null image or one under 8 pixels on a side, kHXStatusOpenCVFailure
    // when OpenCV throws (logged).
    static int compute(const QImage& inImage, std::vector<float>* outValues);
};
