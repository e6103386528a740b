#pragma once

#include "HXCore/HXImage.h"

// Culling's measures of one photo's pixels.
namespace KVCullUtils {

// Blur classes: only kBlurClassBlurry counts as blurry.
enum : int { kBlurClassSharp = 0, kBlurClassSoft = 1, kBlurClassBlurry = 2 };

// The photo's blur class from the variance of the Laplacian of its grey pixels at about
// 2,000,000 pixels (scaled by the square root of 2,000,000 over its pixel count, up or down),
// expressed for 8-bit samples (x 255 squared): under 30 blurry, under 60 soft, else sharp.
// outClass is written only on success; kHXStatusBadInput for a null or empty image.
int blurClass(HXImageRef inImage, int& outClass);
// The score blurClass judges: the variance for 8-bit samples at the working size.
int blurScore(HXImageRef inImage, float& outScore);

// The class of a score (the variance for 8-bit samples).
int blurClassOfScore(float inScore);

} // namespace KVCullUtils
