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

// The grey values of inImage written into ioGray: a matrix of the image's size and CV_8UC1 is
// filled where it lies (a view of another image's pixels, say), anything else is replaced by one.
int convertToGray(const QImage& inImage, cv::Mat& ioGray)
{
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
            view.copyTo(ioGray);
        else
            cv::cvtColor(view, ioGray, code);
    } catch (const cv::Exception& e) {
        return openCVFailure("cv::cvtColor", e);
    }
    return kHXStatusOK;
}

} // namespace

int HXEffectsGrayMatFromImage(const QImage& inImage, cv::Mat* outMat)
{
    *outMat = cv::Mat();
    const int status = convertToGray(inImage, *outMat);
    if (status != kHXStatusOK)
        *outMat = cv::Mat();
    return status;
}

int HXEffectsGrayViewOfImage(const QImage& inImage, QImage* outHolder, cv::Mat* outMat)
{
    *outHolder = QImage();
    if (inImage.isNull() || inImage.format() != QImage::Format_Grayscale8)
        return HXEffectsGrayMatFromImage(inImage, outMat);
    *outHolder = inImage;
    *outMat = cv::Mat(inImage.height(), inImage.width(), CV_8UC1, const_cast<uchar*>(outHolder->constBits()),
                      size_t(outHolder->bytesPerLine()));
    return kHXStatusOK;
}

int HXEffectsGrayImageFromImage(const QImage& inImage, QImage* outImage)
{
    // inImage may be *outImage itself: it is read before the result replaces it.
    if (inImage.format() == QImage::Format_Grayscale8) {
        *outImage = inImage;
        return kHXStatusOK;
    }
    if (inImage.isNull()) {
        *outImage = QImage();
        return badInput("no image");
    }
    // Converted straight into the grey image's own rows.
    QImage image(inImage.width(), inImage.height(), QImage::Format_Grayscale8);
    if (image.isNull()) {
        *outImage = QImage();
        return badInput("no memory for the grey image");
    }
    cv::Mat rows(image.height(), image.width(), CV_8UC1, image.bits(), size_t(image.bytesPerLine()));
    const int status = convertToGray(inImage, rows);
    if (status != kHXStatusOK) {
        *outImage = QImage();
        HX_LOG_STATUS(status);
        return status;
    }
    *outImage = image;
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

int HXEffectsVarianceOfLaplacianF(const cv::Mat& inGray, float* outVariance)
{
    if (inGray.empty() || (inGray.type() != CV_32FC1 && inGray.type() != CV_8UC1))
        return badInput("the blur measure needs a one-channel float or 8-bit image");
    // The measure's constants, in the squared units of 0-to-1 samples (see the header).
    const int kTileSide = 32;
    const int kSharpestTiles = 3;
    const double kContrastFloor = 120.0 / 65025.0;
    const double kScale = 0.4927;
    try {
        const int tilesX = std::max(1, inGray.cols / kTileSide);
        const int tilesY = std::max(1, inGray.rows / kTileSide);
        const int sideX = std::min(kTileSide, inGray.cols);
        const int sideY = std::min(kTileSide, inGray.rows);
        // The tiles' grid, centred: the margins left over lie on both sides.
        const cv::Rect grid((inGray.cols - tilesX * sideX) / 2, (inGray.rows - tilesY * sideY) / 2,
                            tilesX * sideX, tilesY * sideY);
        // Per tile and direction, the sums of the squared second and first differences, taken
        // row by row from the image itself: no image-sized intermediate is made, so a measure
        // needs a few kilobytes whatever the photo's size (the batches measure many at once).
        const size_t tileCount = size_t(tilesX) * size_t(tilesY);
        std::vector<double> secondSums[2] = {std::vector<double>(tileCount, 0.0), std::vector<double>(tileCount, 0.0)};
        std::vector<double> firstSums[2] = {std::vector<double>(tileCount, 0.0), std::vector<double>(tileCount, 0.0)};
        const int cols = inGray.cols;
        const int rows = inGray.rows;
        // Neighbours beyond the image's edge are mirrored about the edge pixel, as OpenCV's
        // default border does (a one-pixel-wide or -tall image has no neighbour but itself).
        const auto mirrored = [](int inIndex, int inCount) {
            if (inCount == 1)
                return 0;
            if (inIndex < 0)
                return -inIndex;
            if (inIndex >= inCount)
                return 2 * inCount - 2 - inIndex;
            return inIndex;
        };
        // 8-bit samples are read as the float conversion gives them (v / 255). Each row is
        // converted once: the three rows in use are consecutive, so row r keeps slot r % 3.
        const bool eightBit = inGray.type() == CV_8UC1;
        static const std::vector<float> sLevels = [] {
            std::vector<float> levels(256);
            for (int v = 0; v < 256; ++v)
                levels[size_t(v)] = float(double(v) * (1.0 / 255.0));
            return levels;
        }();
        std::vector<float> rowBuffers[3];
        int bufferedRow[3] = {-1, -1, -1};
        const auto floatRow = [&](int inRow) -> const float* {
            if (!eightBit)
                return inGray.ptr<float>(inRow);
            const int slot = inRow % 3;
            std::vector<float>& buffer = rowBuffers[slot];
            if (bufferedRow[slot] != inRow) {
                buffer.resize(size_t(cols));
                const uchar* samples = inGray.ptr<uchar>(inRow);
                for (int x = 0; x < cols; ++x)
                    buffer[size_t(x)] = sLevels[samples[x]];
                bufferedRow[slot] = inRow;
            }
            return buffer.data();
        };
        for (int y = grid.y; y < grid.y + grid.height; ++y) {
            const float* above = floatRow(mirrored(y - 1, rows));
            const float* row = floatRow(y);
            const float* below = floatRow(mirrored(y + 1, rows));
            const size_t tileRow = size_t((y - grid.y) / sideY) * size_t(tilesX);
            for (int tx = 0; tx < tilesX; ++tx) {
                double second[2] = {0.0, 0.0};
                double first[2] = {0.0, 0.0};
                const int x0 = grid.x + tx * sideX;
                for (int x = x0; x < x0 + sideX; ++x) {
                    const float left = row[mirrored(x - 1, cols)];
                    const float right = row[mirrored(x + 1, cols)];
                    const float centre = row[x];
                    const float secondX = left - 2.0f * centre + right;
                    const float firstX = right - left;
                    const float secondY = above[x] - 2.0f * centre + below[x];
                    const float firstY = below[x] - above[x];
                    second[0] += double(secondX) * double(secondX);
                    first[0] += double(firstX) * double(firstX);
                    second[1] += double(secondY) * double(secondY);
                    first[1] += double(firstY) * double(firstY);
                }
                for (int direction = 0; direction < 2; ++direction) {
                    secondSums[direction][tileRow + size_t(tx)] += second[direction];
                    firstSums[direction][tileRow + size_t(tx)] += first[direction];
                }
            }
        }
        const double tileArea = double(sideX) * double(sideY);
        double sharpest[2] = {0.0, 0.0};
        for (int direction = 0; direction < 2; ++direction) {
            std::vector<double> tiles;
            tiles.reserve(tileCount);
            for (size_t i = 0; i < tileCount; ++i) {
                // The first difference is half the neighbours' difference: a quarter of its square.
                const double contrast = 0.25 * firstSums[direction][i] / tileArea;
                tiles.push_back(secondSums[direction][i] / tileArea * kContrastFloor / (kContrastFloor + contrast));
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
