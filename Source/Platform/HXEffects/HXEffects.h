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
// The same grey values, without a copy when the image is 8-bit grey already: outMat is then a
// read-only view of the pixels that *outHolder keeps (any other image is converted as above, and
// *outHolder is left null). Keep *outHolder while outMat is used, and write nothing through it.
int HXEffectsGrayViewOfImage(const QImage& inImage, QImage* outHolder, cv::Mat* outMat);
// The same grey values as an 8-bit grey image of its own (a quarter of a colour image's memory);
// HXEffectsGrayMatFromImage of it gives them back unchanged. kHXStatusBadInput for a null image.
int HXEffectsGrayImageFromImage(const QImage& inImage, QImage* outImage);

// The matrix scaled by inFactor in both directions (area averaging when shrinking, linear
// interpolation when enlarging; at least one pixel each way). kHXStatusBadInput for an empty
// matrix or a factor that is not a positive finite number.
int HXEffectsScaleMat(const cv::Mat& inMat, float inFactor, cv::Mat* outMat);

// An 8-bit matrix of one, three (BGR) or four (BGRA) channels in another image mode.
// kHXStatusBadInput for an empty matrix, another depth or channel count, or an unknown mode.
int HXEffectsConvertImageMode(const cv::Mat& inMat, int inMode, cv::Mat* outMat);

// The blur measure: the variance of the Laplacian of the sharpest part of a one-channel image, in
// the squared units of 0-to-1 samples (x 255 squared gives it for 8-bit samples): a sharp
// photo has a large one, a blurred photo a small one. kHXStatusBadInput for an empty matrix or
// another type.
//
// What it computes, at the matrix's own size (it never scales):
//  1. The Laplacian split into its two second differences, along x ([1 -2 1]) and along y, and
//     the two first differences (half the difference of the two neighbours) for the contrast.
//  2. On a grid of 32 x 32 tiles (one tile for a smaller matrix), each tile's mean square of each
//     second difference, scaled by F / (F + G) where G is the tile's mean square first
//     difference in the same direction and F a floor of 120 in 8-bit units (about 11 levels per
//     pixel).
//  3. For each direction, the mean of its three highest tiles; the smaller of the two directions,
//     times 0.49, is the variance returned.
// Why:
//  - Its own size: enlarging a small image interpolates its pixels, which takes out the finest
//    detail the measure looks for (every small photo then read as blurry), and shrinking a large
//    one hides blur. The callers hand it pixels at the size their verdict is meant for.
//  - The sharpest tiles, not the whole frame: a sharp subject before a soft background (shallow
//    depth of field), or a small sharp detail in sky or mist, makes a sharp photo; averaged over
//    the frame the background decides.
//  - The contrast floor: above it, a tile's second difference is measured against its first, so
//    the tile tells how narrow its edges are, not how strong they are; a blurred edge of high
//    contrast (text, a window frame) no longer outscores a fine edge of low contrast. Below it
//    the tile keeps its own small value, so noise and JPEG blocks in flat areas stay small.
//  - The blurrier direction: camera shake and a moving subject smear one direction and leave
//    the edges along it sharp; the plain Laplacian adds both and reads such a photo as sharp.
//  - No pre-filter against noise: a Gaussian of 0.7 pixels before the differences lowered the
//    noise but also took out the detail that tells a slightly blurred photo from a sharp one;
//    JPEG at the quality of previews and exports already leaves little noise at these sizes.
// The tile size, the floor, the three tiles and the factor were chosen on one half of a pool of
// real photographs (bench/BlurCalibration prints the table), so that the blur classes' scores 30
// and 60 (8-bit units) fall between sharp photos and copies blurred by a Gaussian of 2 pixels.
// The matrix is one channel of floats from 0 to 1, or of 8-bit samples read as v / 255 (the same
// values, without an image-sized float copy); the sums are taken row by row, so the measure needs
// no image-sized memory of its own.
int HXEffectsVarianceOfLaplacianF(const cv::Mat& inGray, float* outVariance);
