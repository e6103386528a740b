#pragma once

// Images turned through the rendering pipeline, for the tests and benchmarks of levelling and
// cropping. Header only, so that the benchmarks can use it without the test library.

#include "HXCore/CBaseCore.h"
#include "HXQtCore/Graphics/HXCoreFilterRotationTransform.h"
#include "HXQtCore/Graphics/HXCorePixelCreator.h"
#include "HXQtCore/Graphics/HXCorePixelJob.h"

#include <QImage>

namespace KVTest {

// inImage turned by inDegrees (positive clockwise on the screen) on the canvas of the turned
// frame's bounding box; a null image when the render fails.
inline QImage turnedImage(const QImage& inImage, float inDegrees)
{
    HXImageRef pixels = HXImageCreateWithQImage(inImage);
    HXRef<HXCoreImage> source = HXRef<HXCoreImage>::adopt(HXCoreImage::imageFromHXImage(pixels));
    HXImageRelease(pixels);
    HXCoreFilterRotationTransform filter;
    filter.setInputImage(source.get());
    filter.setAngle(inDegrees);
    HXRef<HXCoreImage> turned = HXRef<HXCoreImage>::adopt(filter.outputImage());
    HXRef<HXCorePixelJob> job = HXRef<HXCorePixelJob>::make();
    job->setImage(turned.get());
    job->setUseGPU(true, false);
    job->setPixelOriginToZero(true);
    if (HXCorePixelCreator::sharedInstance()->renderJobSync(job.get()) != 0)
        return QImage();
    return HXImageGetQImage(job->pixels());
}

// The central 80 % (of the unturned size) of inImage turned by inDegrees: a photo tilted by the
// angle, without the canvas's black corners for turns up to 5 degrees.
inline QImage turnedCentre(const QImage& inImage, float inDegrees)
{
    const QImage turned = turnedImage(inImage, inDegrees);
    const QSize keep(int(inImage.width() * 0.8), int(inImage.height() * 0.8));
    return turned.copy(QRect(QPoint((turned.width() - keep.width()) / 2, (turned.height() - keep.height()) / 2), keep));
}

} // namespace KVTest
