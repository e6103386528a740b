#include "HXCorePixelCreator.h"

#include "HXCoreImageMat.h"
#include "HXCorePixelJob.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// inPixels turned by inDegrees about their centre onto a canvas of inExtent whose origin is the
// turned frame's bounding box corner. Geometry in edge coordinates (the image spans 0..W), so
// that it agrees with the rectangle arithmetic of the crop (HXRectFMap).
QImage rotate(const QImage& inPixels, float inDegrees, const QSize& inExtent)
{
    const double radians = double(inDegrees) * kPi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double cx = inPixels.width() / 2.0;
    const double cy = inPixels.height() / 2.0;
    // p' = centre + R (p - centre) - box corner; the box is centred on the canvas's centre.
    const double tx = inExtent.width() / 2.0 - (c * cx - s * cy);
    const double ty = inExtent.height() / 2.0 - (s * cx + c * cy);
    // From edge to pixel-centre coordinates on both sides: p_pix = p_edge - 0.5.
    const double px = c * 0.5 - s * 0.5 + tx - 0.5;
    const double py = s * 0.5 + c * 0.5 + ty - 0.5;
    const cv::Matx23d forward(c, -s, px, s, c, py);
    const cv::Mat source =
        inPixels.format() == QImage::Format_Grayscale8 ? HXCoreImageMat::gray(inPixels) : HXCoreImageMat::bgra(inPixels);
    cv::Mat turned;
    cv::warpAffine(source, turned, cv::Mat(forward), cv::Size(inExtent.width(), inExtent.height()), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 255));
    return HXCoreImageMat::toQImage(turned);
}

} // namespace

HXCorePixelCreator* HXCorePixelCreator::sharedInstance()
{
    static HXCorePixelCreator sInstance;
    return &sInstance;
}

int HXCorePixelCreator::renderJobSync(HXCorePixelJob* inJob)
{
    if (!inJob || !inJob->image()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    if (inJob->requiresGPU()) {
        HXLog(HXLogLevel::Warning, QStringLiteral("HXCorePixelCreator: renders run on the CPU here; a job that needs "
                                                  "the graphics card is refused"));
        HX_LOG_STATUS(kHXStatusNotSupported);
        return kHXStatusNotSupported;
    }
    const HXCoreImage* image = inJob->image();
    if (image->rotationDegrees() == 0.0f) {
        inJob->setPixels(image->pixels());
        return kHXStatusOK;
    }
    QImage rendered;
    try {
        rendered = rotate(HXImageGetQImage(image->pixels()), image->rotationDegrees(), image->extent());
    } catch (const cv::Exception& e) {
        HXLog(HXLogLevel::Error, QStringLiteral("HXCorePixelCreator: %1").arg(QString::fromUtf8(e.what())));
        HX_LOG_STATUS(kHXStatusOpenCVFailure);
        return kHXStatusOpenCVFailure;
    }
    HXImageRef pixels = HXImageCreateWithQImage(rendered);
    if (!pixels) {
        HX_LOG_STATUS(kHXStatusOpenCVFailure);
        return kHXStatusOpenCVFailure;
    }
    inJob->setPixels(pixels);
    HXImageRelease(pixels);
    return kHXStatusOK;
}
