#include "HXEffects.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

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
    const cv::Mat view(source.height(), source.width(), type, const_cast<uchar*>(source.constBits()),
                       size_t(source.bytesPerLine()));
    try {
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

int HXEffectsScaleMat(const cv::Mat& inMat, float inFactor, cv::Mat* outMat)
{
    *outMat = cv::Mat();
    if (inMat.empty())
        return badInput("nothing to scale");
    if (!(inFactor > 0.0f) || !std::isfinite(inFactor))
        return badInput("the scale factor is not a positive number");
    const cv::Size size(std::max(1, int(std::lround(inMat.cols * double(inFactor)))),
                        std::max(1, int(std::lround(inMat.rows * double(inFactor)))));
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
    // The measure's constants, in the squared units of 0-to-1 samples (see the header).
    const int kTileSide = 32;
    const int kSharpestTiles = 3;
    const double kContrastFloor = 120.0 / 65025.0;
    const double kScale = 0.4927;
    try {
        const int tilesX = std::max(1, inGrayFloat.cols / kTileSide);
        const int tilesY = std::max(1, inGrayFloat.rows / kTileSide);
        const int sideX = std::min(kTileSide, inGrayFloat.cols);
        const int sideY = std::min(kTileSide, inGrayFloat.rows);
        // The tiles' grid, centred: the margins left over lie on both sides.
        const cv::Rect grid((inGrayFloat.cols - tilesX * sideX) / 2, (inGrayFloat.rows - tilesY * sideY) / 2,
                            tilesX * sideX, tilesY * sideY);
        double sharpest[2] = {0.0, 0.0};
        for (int direction = 0; direction < 2; ++direction) {
            const int dx = direction == 0 ? 1 : 0;
            const int dy = 1 - dx;
            cv::Mat second;
            cv::Mat first;
            cv::Sobel(inGrayFloat, second, CV_32F, 2 * dx, 2 * dy, 1);
            cv::Sobel(inGrayFloat, first, CV_32F, dx, dy, 1);
            cv::Mat secondTiles;
            cv::Mat firstTiles;
            // Mean squares per tile: area averaging down to one pixel per tile.
            cv::resize(second(grid).mul(second(grid)), secondTiles, cv::Size(tilesX, tilesY), 0, 0, cv::INTER_AREA);
            cv::resize(first(grid).mul(first(grid)), firstTiles, cv::Size(tilesX, tilesY), 0, 0, cv::INTER_AREA);
            std::vector<double> tiles;
            tiles.reserve(size_t(tilesX) * size_t(tilesY));
            for (int y = 0; y < tilesY; ++y) {
                for (int x = 0; x < tilesX; ++x) {
                    // The first difference is half the neighbours' difference: a quarter of its square.
                    const double contrast = 0.25 * double(firstTiles.at<float>(y, x));
                    tiles.push_back(double(secondTiles.at<float>(y, x)) * kContrastFloor / (kContrastFloor + contrast));
                }
            }
            const size_t count = std::min(tiles.size(), size_t(kSharpestTiles));
            std::partial_sort(tiles.begin(), tiles.begin() + std::ptrdiff_t(count), tiles.end(), std::greater<double>());
            double sum = 0.0;
            for (size_t i = 0; i < count; ++i)
                sum += tiles[i];
            sharpest[direction] = sum / double(count);
        }
        *outVariance = float(kScale * std::min(sharpest[0], sharpest[1]));
    } catch (const cv::Exception& e) {
        return openCVFailure("the blur measure", e);
    }
    return kHXStatusOK;
}
