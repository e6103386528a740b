#pragma once

#include "HXCore/HXImage.h"

// Culling's measures of one photo's pixels.
namespace KVCullUtils {

// Blur classes: only kBlurClassBlurry counts as blurry.
enum : int { kBlurClassSharp = 0, kBlurClassSoft = 1, kBlurClassBlurry = 2 };

// Which blur measure blurClass applies; stored with each verdict (KVPhotoFeatures), so that
// verdicts of an earlier measure are measured again. 1 was the whole frame's variance of the
// Laplacian after scaling every photo to about 2,000,000 pixels, which enlarged small photos
// and called them all blurry; 2 is HXEffectsVarianceOfLaplacianF's sharpest tiles at the
// photo's own size.
constexpr int kBlurMeasure = 2;

// The photo's blur class from the blur measure of its grey pixels (HXEffectsVarianceOfLaplacianF,
// which says what it computes and why) at the image's own size, never scaled, expressed for
// 8-bit samples (x 255 squared): under 30 blurry, under 60 soft, else sharp. The job hands it
// the photo at 1200 pixels on the shorter side (less for a smaller photo), the size the verdict
// is for: a blur under about a pixel there is not seen (a Gaussian of 2 pixels on a photo 5,640
// pixels wide is 0.8 pixels at that size and reads as soft; one of 3 pixels, 1.1, as blurry).
// outClass is written only on success; kHXStatusBadInput for a null or empty image.
int blurClass(HXImageRef inImage, int& outClass);
// The score blurClass judges: the measure for 8-bit samples.
int blurScore(HXImageRef inImage, float& outScore);

// The class of a score (the variance for 8-bit samples).
int blurClassOfScore(float inScore);

} // namespace KVCullUtils
