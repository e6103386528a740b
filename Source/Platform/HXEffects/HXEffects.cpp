/*
 * Turns QImage pixels into grey OpenCV matrices, scales them, converts them to 8-bit or float
 * grey, and measures sharpness on the float form. The functions check their input first, then run
 * OpenCV inside a try block that turns its exceptions into a logged status. Those that produce a
 * matrix empty it before anything else, so a failure never leaves an old result behind. A matrix
 * they return owns its pixels and does not depend on the input staying alive.
 */
#include "HXEffects.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

int badInput(const char* inWhat)
{
    HXLog(HXLogLevel::Warning, QStringLiteral("HXEffects: %1").arg(QLatin1String(inWhat)));
    HX_LOG_STATUS(kHXStatusBadInput);
    return kHXStatusBadInput;
}

int openCVFailure(const char* inCall, const cv::Exception& inError)
{
    HXLog(HXLogLevel::Error, QStringLiteral("HXEffects: %1 failed: %2").arg(QLatin1String(inCall), QString::fromUtf8(inError.what())));
    HX_LOG_STATUS(kHXStatusOpenCVFailure);
    return kHXStatusOpenCVFailure;
}

} // namespace

int HXEffectsGrayMatFromImage(const QImage& inImage, cv::Mat* outMat)
{
    *outMat = cv::Mat();
    if (inImage.isNull())
        return badInput("no image");
    // Holds the pixels that the view below points into; after a conversion this local is their
    // only owner, so it must outlive the view.
    QImage source = inImage;
    int code = -1;   // the conversion from a view of the pixels; -1: a copy of the grey pixels
    int type = CV_8UC1;
    switch (source.format()) {
    case QImage::Format_Grayscale8:
        break;
    case QImage::Format_RGB888:
        code = cv::COLOR_RGB2GRAY;
        type = CV_8UC3;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        // 0xAARRGGBB words lie in memory as B, G, R, A on the little-endian machines Qt runs on.
        code = cv::COLOR_BGRA2GRAY;
        type = CV_8UC4;
        break;
    default:
        source = source.convertToFormat(QImage::Format_RGB32);
        code = cv::COLOR_BGRA2GRAY;
        type = CV_8UC4;
        break;
    }
    // The stride has to be passed because QImage pads its rows to 4 bytes: a grey row 5 pixels
    // wide takes 8. The const_cast only satisfies the constructor, as the view is read and never
    // written.
    const cv::Mat view(source.height(), source.width(), type, const_cast<uchar*>(source.constBits()),
                       size_t(source.bytesPerLine()));
    try {
        // The view does not own its memory, so grey pixels are cloned; cvtColor allocates its own
        // output.
        if (code < 0)
            *outMat = view.clone();
        else
            cv::cvtColor(view, *outMat, code);
    } catch (const cv::Exception& e) {
        *outMat = cv::Mat();
        return openCVFailure("cv::cvtColor", e);
    }
    return kHXStatusOK;
}

// outMat must not be the same matrix as inMat: it is cleared first, and the input would then be
// refused as empty.
int HXEffectsScaleMat(const cv::Mat& inMat, float inFactor, cv::Mat* outMat)
{
    *outMat = cv::Mat();
    if (inMat.empty())
        return badInput("nothing to scale");
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // too.
    if (!(inFactor > 0.0f) || !std::isfinite(inFactor))
        return badInput("the scale factor is not a positive number");
    // Rounded to the nearest pixel and kept at 1 or more: 3 columns at 0.1 give 0.3, which rounds
    // to 0 and is raised to 1.
    const cv::Size size(std::max(1, int(std::lround(inMat.cols * double(inFactor)))),
                        std::max(1, int(std::lround(inMat.rows * double(inFactor)))));
    // A factor near 1 can round to the same size, as 100 pixels at 1.001 do. The clone keeps the
    // result separate from the input.
    if (size == inMat.size()) {
        *outMat = inMat.clone();
        return kHXStatusOK;
    }
    try {
        cv::resize(inMat, *outMat, size, 0, 0, inFactor < 1.0f ? cv::INTER_AREA : cv::INTER_LINEAR);
    } catch (const cv::Exception& e) {
        *outMat = cv::Mat();
        return openCVFailure("cv::resize", e);
    }
    return kHXStatusOK;
}

int HXEffectsConvertImageMode(const cv::Mat& inMat, int inMode, cv::Mat* outMat)
{
    *outMat = cv::Mat();
    if (inMat.empty() || inMat.depth() != CV_8U)
        return badInput("the image is not an 8-bit matrix");
    if (inMode != kHXEffectsImageModeGray8 && inMode != kHXEffectsImageModeGrayFloat)
        return badInput("unknown image mode");
    try {
        cv::Mat gray;
        switch (inMat.channels()) {
        // This shares the input's pixels without copying. The 8-bit branch below therefore
        // compares data pointers and clones when they match, while convertTo writes into a new
        // buffer.
        case 1: gray = inMat; break;
        case 3: cv::cvtColor(inMat, gray, cv::COLOR_BGR2GRAY); break;
        case 4: cv::cvtColor(inMat, gray, cv::COLOR_BGRA2GRAY); break;
        default: return badInput("the image has neither 1, 3 nor 4 channels");
        }
        if (inMode == kHXEffectsImageModeGrayFloat)
            gray.convertTo(*outMat, CV_32F, 1.0 / 255.0);
        else
            *outMat = gray.data == inMat.data ? gray.clone() : gray;
    } catch (const cv::Exception& e) {
        *outMat = cv::Mat();
        return openCVFailure("cv::cvtColor", e);
    }
    return kHXStatusOK;
}

int HXEffectsVarianceOfLaplacianF(const cv::Mat& inGrayFloat, float* outVariance)
{
    if (inGrayFloat.empty() || inGrayFloat.type() != CV_32FC1)
        return badInput("the blur measure needs a one-channel float image");
    try {
        cv::Mat laplacian;
        // The float output keeps the negative responses on one side of an edge, which an unsigned
        // 8-bit result would clip to 0.
        cv::Laplacian(inGrayFloat, laplacian, CV_32F);
        cv::Scalar mean;
        cv::Scalar deviation;
        // OpenCV returns the standard deviation, so it is squared to get the variance: 0.2 becomes
        // 0.04.
        cv::meanStdDev(laplacian, mean, deviation);
        *outVariance = float(deviation[0] * deviation[0]);
    } catch (const cv::Exception& e) {
        return openCVFailure("cv::Laplacian", e);
    }
    return kHXStatusOK;
}
