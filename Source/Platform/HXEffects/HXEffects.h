#pragma once

#include <QImage>

#include <opencv2/core.hpp>

// The effects layer: image-mode conversion, scaling and the blur measure, on OpenCV matrices.
// Every call may come from any thread; none keeps state. OpenCV's exceptions end at this layer:
// they are logged and come back as kHXStatusOpenCVFailure.

// Image modes of HXEffectsConvertImageMode.
enum HXEffectsImageMode : int {
    kHXEffectsImageModeGray8 = 1,       // one 8-bit grey channel
    kHXEffectsImageModeGrayFloat = 6,   // one 32-bit float grey channel, 0 to 1
};

// The image's grey values as an 8-bit one-channel matrix of its own, read in one pass from the
// image's pixels. kHXStatusBadInput for a null image.
int HXEffectsGrayMatFromImage(const QImage& inImage, cv::Mat* outMat);

// The matrix scaled by inFactor in both directions (area averaging when shrinking, linear
// interpolation when enlarging; at least one pixel each way). kHXStatusBadInput for an empty
// matrix or a factor that is not a positive finite number.
int HXEffectsScaleMat(const cv::Mat& inMat, float inFactor, cv::Mat* outMat);

// An 8-bit matrix of one, three (BGR) or four (BGRA) channels in another image mode.
// kHXStatusBadInput for an empty matrix, another depth or channel count, or an unknown mode.
int HXEffectsConvertImageMode(const cv::Mat& inMat, int inMode, cv::Mat* outMat);

// The variance of the Laplacian (the 4-neighbour 3 x 3 kernel) of a one-channel float matrix, in the squared
// units of its samples: a sharp photo has a large one, a blurred photo a small one.
// kHXStatusBadInput for an empty matrix or another type.
int HXEffectsVarianceOfLaplacianF(const cv::Mat& inGrayFloat, float* outVariance);
