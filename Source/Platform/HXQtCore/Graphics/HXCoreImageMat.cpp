#include "HXCoreImageMat.h"

namespace {

cv::Mat copyOf(const QImage& inImage, int inType)
{
    const cv::Mat view(inImage.height(), inImage.width(), inType, const_cast<uchar*>(inImage.constBits()),
                       size_t(inImage.bytesPerLine()));
    return view.clone();
}

} // namespace

cv::Mat HXCoreImageMat::gray(const QImage& inImage)
{
    if (inImage.isNull())
        return cv::Mat();
    return copyOf(inImage.convertToFormat(QImage::Format_Grayscale8), CV_8UC1);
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
    const QImage::Format format = inMatrix.type() == CV_8UC1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    const QImage view(inMatrix.data, inMatrix.cols, inMatrix.rows, int(inMatrix.step), format);
    return view.copy();
}
