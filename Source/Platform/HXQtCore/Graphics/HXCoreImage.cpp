/*
 * Pairs shared pixels with a total angle, so that a rotation makes only a small new object, and
 * works out the canvas size the turned frame needs.
 */
#include "HXCoreImage.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

HXCoreImage* HXCoreImage::imageFromHXImage(HXImageRef inPixels)
{
    return inPixels ? new HXCoreImage(inPixels, 0.0f) : nullptr;
}

HXCoreImage* HXCoreImage::rotatedImage(const HXCoreImage* inSource, float inDegrees)
{
    // Angles add up: 30 degrees on an image already turned by 60 gives 90, over the same pixels.
    return inSource ? new HXCoreImage(inSource->mPixels, inSource->mRotation + inDegrees) : nullptr;
}

HXCoreImage::HXCoreImage(HXImageRef inPixels, float inRotation) : mPixels(inPixels), mRotation(inRotation)
{
    HXImageRetain(mPixels);
}

HXCoreImage::~HXCoreImage()
{
    HXImageRelease(mPixels);
}

QSize HXCoreImage::extent() const
{
    const QSize size = HXImageGetBounds(mPixels).size();
    if (mRotation == 0.0f)
        return size;
    const double radians = double(mRotation) * kPi / 180.0;
    const double c = std::fabs(std::cos(radians));
    const double s = std::fabs(std::sin(radians));
    // A hair below the exact box rounds to the pixel, so a turn of 90 degrees keeps W x H.
    const double w = size.width() * c + size.height() * s;
    // At 45 degrees a 100 x 100 image needs about 141.42 each way and gets 142.
    const double h = size.width() * s + size.height() * c;
    return QSize(int(std::ceil(w - 1e-6)), int(std::ceil(h - 1e-6)));
}
