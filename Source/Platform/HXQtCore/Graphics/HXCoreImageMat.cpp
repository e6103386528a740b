/*
 * Each conversion lays a header over the source's memory and then copies or converts out of it, so
 * no result points into its input. Colour passes through Qt's 32-bit formats, whose bytes on a
 * little-endian machine lie in OpenCV's BGRA order.
 */
#include "HXCoreImageMat.h"

#include <opencv2/imgproc.hpp>

namespace {

cv::Mat copyOf(const QImage& inImage, int inType)
{
    // The view borrows the image's memory, hence the clone below. The row step must be passed: Qt
    // pads rows to 4 bytes, so a grey image 5 pixels wide has 8 bytes per line.
    const cv::Mat view(inImage.height(), inImage.width(), inType, const_cast<uchar*>(inImage.constBits()),
                       size_t(inImage.bytesPerLine()));
    return view.clone();
}

} // namespace

cv::Mat HXCoreImageMat::gray(const QImage& inImage)
{
    if (inImage.isNull())
        return cv::Mat();
    if (inImage.format() == QImage::Format_Grayscale8)
        return copyOf(inImage, CV_8UC1);
    // OpenCV's conversion (Rec. 601 luma) is several times faster than Qt's.
    const QImage image = inImage.convertToFormat(inImage.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const cv::Mat view(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                       size_t(image.bytesPerLine()));
    cv::Mat gray;
    cv::cvtColor(view, gray, cv::COLOR_BGRA2GRAY);
    return gray;
}

cv::Mat HXCoreImageMat::bgra(const QImage& inImage)
{
    if (inImage.isNull())
        return cv::Mat();
    const QImage::Format format = inImage.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    return copyOf(inImage.convertToFormat(format), CV_8UC4);
}

QImage HXCoreImageMat::toQImage(const cv::Mat& inMatrix)
{
    if (inMatrix.empty() || (inMatrix.type() != CV_8UC1 && inMatrix.type() != CV_8UC4))
        return QImage();
    // Four-channel matrices become RGB32, so their alpha is ignored from here on.
    const QImage::Format format = inMatrix.type() == CV_8UC1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    const QImage view(inMatrix.data, inMatrix.cols, inMatrix.rows, int(inMatrix.step), format);
    return view.copy();
}
