/*
 * Turns one photo file into an HXDocContents. VODocReader::read offers the file to LibRaw first
 * and hands it to OpenCV only when LibRaw does not take it for a RAW file. Both paths check the
 * pixel budget before they decode pixels, record the colour mode and sample size, and produce an
 * image for RGB alone. They fill the contents step by step, so read wipes everything but the path
 * when one of them fails.
 */
#include "VODocReader.h"

#include "VOOrientation.h"
#include "VOPixelBudget.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QFile>
#include <QFileInfo>

#include <libraw/libraw.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// LibRaw's progress report: a non-zero answer stops the decode.
int rawProgress(void* inProgress, enum LibRaw_progress, int, int)
{
    return HXProgressGetCancel(static_cast<HXProgressRef>(inProgress)) ? 1 : 0;
}

// A cancel comes back from LibRaw as an error code like any other. It is sorted out first, so that
// stopping a decode does not log the file as undecodable.
int rawFailure(int inLibRawStatus, const QString& inPath)
{
    if (inLibRawStatus == LIBRAW_CANCELLED_BY_CALLBACK)
        return kHXStatusCancelled;
    HXLog(HXLogLevel::Warning,
          QStringLiteral("VODocReader: LibRaw cannot decode %1: %2").arg(inPath, QString::fromLatin1(libraw_strerror(inLibRawStatus))));
    HX_LOG_STATUS(kHXStatusUnreadable);
    return kHXStatusUnreadable;
}

// A camera RAW file through LibRaw. outIsRaw is false (and nothing else happens) when LibRaw
// does not take the file for one.
int readRaw(const QString& inPath, const VODocReader::Options& inOptions, HXProgressRef inProgress,
            HXDocContents* outContents, bool* outIsRaw)
{
    // The decoder is large: keep it off the stack of pool threads.
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    *outIsRaw = raw->open_file(QFile::encodeName(inPath).constData()) == LIBRAW_SUCCESS;
    // kHXStatusOK here means only that LibRaw declined the file, so the caller has to look at
    // outIsRaw before it trusts the status.
    if (!*outIsRaw)
        return kHXStatusOK;
    // Opening has read the dimensions but not the sensor data; the check has to come before
    // unpack, which allocates for them.
    HX_CHECK(VOPixelBudget::check(QSize(raw->imgdata.sizes.width, raw->imgdata.sizes.height), inPath));
    raw->set_progress_handler(rawProgress, inProgress);
    libraw_output_params_t& params = raw->imgdata.params;
    params.output_bps = 16;
    params.output_color = 1;   // sRGB
    params.use_camera_wb = inOptions.useCameraWhiteBalance ? 1 : 0;
    params.half_size = inOptions.halfSize ? 1 : 0;
    params.user_flip = inOptions.applyOrientation ? -1 : 0;   // -1: the file's own orientation

    outContents->bitsPerChannel = 16;
    // Leaving before unpack describes the file without the cost of developing an image nobody
    // gets.
    if (raw->imgdata.idata.colors < 3) {
        outContents->colorMode = HXDocColorMode::Grayscale;   // a monochrome sensor
        return kHXStatusOK;
    }
    int status = raw->unpack();
    if (status == LIBRAW_SUCCESS)
        status = raw->dcraw_process();
    if (status != LIBRAW_SUCCESS)
        return rawFailure(status, inPath);
    int error = LIBRAW_SUCCESS;
    libraw_processed_image_t* processed = raw->dcraw_make_mem_image(&error);
    if (!processed)
        return rawFailure(error, inPath);
    // The loop below reads the buffer as 16-bit triples, so any other layout is ruled out first.
    // The dimensions come from processed, not from the header, because half_size and a quarter
    // turn both change them.
    const bool usable = processed->type == LIBRAW_IMAGE_BITMAP && processed->colors == 3 && processed->bits == 16;
    QImage image;
    if (usable) {
        image = QImage(processed->width, processed->height, QImage::Format_RGBX64);
        const auto* samples = reinterpret_cast<const quint16*>(processed->data);
        for (int y = 0; y < image.height(); ++y) {
            // LibRaw packs its rows without padding, three samples to a pixel: at width 100, row 2
            // starts at sample 600. The QImage may pad its rows, so scanLine finds the
            // destination.
            const quint16* src = samples + qsizetype(y) * processed->width * 3;
            auto* dst = reinterpret_cast<QRgba64*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                dst[x] = qRgba64(src[3 * x], src[3 * x + 1], src[3 * x + 2], 0xffff);
        }
    }
    // The samples are copied by now, and the buffer is freed before the usable test so that both
    // ways out release it.
    LibRaw::dcraw_clear_mem(processed);
    if (!usable)
        return rawFailure(LIBRAW_UNSPECIFIED_ERROR, inPath);
    outContents->colorMode = HXDocColorMode::RGB;
    outContents->image = image;
    return kHXStatusOK;
}

// Bits in one sample, whether signed, unsigned or floating point; 0 for a depth not listed.
int bitsOfDepth(int inDepth)
{
    switch (inDepth) {
    case CV_8U: case CV_8S: return 8;
    case CV_16U: case CV_16S: case CV_16F: return 16;
    case CV_32S: case CV_32F: return 32;
    case CV_64F: return 64;
    default: return 0;
    }
}

// BGR or BGRA samples (8 or 16 bits, alpha flattened over white) as an RGB image.
QImage compositeOf(const cv::Mat& inMat)
{
    const bool wide = inMat.depth() == CV_16U;
    cv::Mat bgr;
    // Each colour becomes colour * alpha + (1 - alpha), worked out in floats from 0 to 1. In 8
    // bits, black with alpha 128 gives 0 + (1 - 0.502) = 0.498, stored as 127; with alpha 255 it
    // stays 0.
    if (inMat.channels() == 4) {
        const double white = wide ? 65535.0 : 255.0;
        cv::Mat samples;
        inMat.convertTo(samples, CV_32F, 1.0 / white);
        std::vector<cv::Mat> planes;
        cv::split(samples, planes);
        const cv::Mat alpha = planes[3];
        const cv::Mat clear = 1.0 - alpha;
        for (int c = 0; c < 3; ++c)
            planes[c] = planes[c].mul(alpha) + clear;
        planes.pop_back();
        cv::Mat flat;
        cv::merge(planes, flat);
        flat.convertTo(bgr, wide ? CV_16U : CV_8U, white);
    } else {
        // Shares inMat's pixels without copying them; cvtColor writes into rgb, so the caller's
        // samples stay unchanged.
        bgr = inMat;
    }
    cv::Mat rgb;
    if (wide) {
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGBA);   // alpha at the full 16-bit value
        // The QImage only wraps rgb's memory, which goes away on return; copy() gives the result
        // pixels of its own.
        return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGBX64).copy();
    }
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

int readWithOpenCV(const QString& inPath, const VODocReader::Options& inOptions, HXProgressRef inProgress,
                   HXDocContents* outContents)
{
    // OpenCV's own limit (2^30 pixels) lets a header bomb through.
    HX_CHECK(VOPixelBudget::checkFile(inPath));
    const std::string path = QFile::encodeName(inPath).toStdString();
    cv::Mat mat;
    size_t pages = 0;
    try {
        // IMREAD_UNCHANGED keeps the stored depth and alpha and ignores the EXIF orientation, so
        // the turn at the end is the only one applied.
        mat = cv::imread(path, cv::IMREAD_UNCHANGED);
        if (!mat.empty())
            pages = cv::imcount(path, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception& e) {
        HXLog(HXLogLevel::Error, QStringLiteral("VODocReader: OpenCV failed on %1: %2").arg(inPath, QString::fromStdString(e.what())));
        HX_LOG_STATUS(kHXStatusOpenCVFailure);
        return kHXStatusOpenCVFailure;
    }
    if (mat.empty()) {
        HXLog(HXLogLevel::Warning, QStringLiteral("VODocReader: cannot decode %1").arg(inPath));
        HX_LOG_STATUS(kHXStatusUnreadable);
        return kHXStatusUnreadable;
    }
    // imread cannot be interrupted, so a cancel made during it is noticed here and saves the
    // scaling, flattening and turning.
    if (HXProgressGetCancel(inProgress))
        return kHXStatusCancelled;

    outContents->bitsPerChannel = bitsOfDepth(mat.depth());
    if (pages > 1)
        outContents->unsupportedElements |= kHXDocElementExtraPages;
    switch (mat.channels()) {
    case 1: outContents->colorMode = HXDocColorMode::Grayscale; break;
    case 2: outContents->colorMode = HXDocColorMode::Grayscale; outContents->unsupportedElements |= kHXDocElementAlphaChannel; break;
    case 3: outContents->colorMode = HXDocColorMode::RGB; break;
    case 4: outContents->colorMode = HXDocColorMode::RGB; outContents->unsupportedElements |= kHXDocElementAlphaChannel; break;
    default: outContents->colorMode = HXDocColorMode::Other; break;
    }
    // The channel count alone sets the colour mode, so a three-channel float file reports RGB and
    // 32 bits but leaves the image null.
    const bool supportedDepth = mat.depth() == CV_8U || mat.depth() == CV_16U;
    if (outContents->colorMode != HXDocColorMode::RGB || !supportedDepth)
        return kHXStatusOK;   // described, without a composite

    try {
        if (inOptions.halfSize) {
            cv::Mat half;
            // Odd sides round down (4001 by 3000 becomes 2000 by 1500), and a side of 1 stays 1,
            // since resize throws on an empty size. Scaling before compositeOf leaves it about a
            // quarter of the pixels.
            cv::resize(mat, half, cv::Size(std::max(1, mat.cols / 2), std::max(1, mat.rows / 2)), 0, 0, cv::INTER_AREA);
            mat = half;
        }
        outContents->image = compositeOf(mat);
    } catch (const cv::Exception& e) {
        HXLog(HXLogLevel::Error, QStringLiteral("VODocReader: OpenCV failed on %1: %2").arg(inPath, QString::fromStdString(e.what())));
        HX_LOG_STATUS(kHXStatusOpenCVFailure);
        return kHXStatusOpenCVFailure;
    }
    if (inOptions.applyOrientation)
        outContents->image = VOOrientation::upright(outContents->image, VOOrientation::ofFile(inPath));
    return kHXStatusOK;
}

} // namespace

int VODocReader::read(const QString& inPath, const Options& inOptions, HXProgressRef inProgress,
                      HXDocContents* outContents)
{
    *outContents = HXDocContents();
    outContents->path = inPath;
    if (inPath.isEmpty() || !QFileInfo(inPath).isFile()) {
        HX_LOG_STATUS(kHXStatusNotFound);
        return kHXStatusNotFound;
    }
    if (HXProgressGetCancel(inProgress))
        return kHXStatusCancelled;
    bool isRaw = false;
    int status = readRaw(inPath, inOptions, inProgress, outContents, &isRaw);
    // Once LibRaw has opened the file its status stands: a RAW file that fails later is not tried
    // again with OpenCV.
    if (!isRaw)
        status = readWithOpenCV(inPath, inOptions, inProgress, outContents);
    // A failed decode may have left details behind, such as the 16 bits that readRaw records
    // before unpack, so the contents go back to their defaults with only the path kept.
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        const QString path = outContents->path;
        *outContents = HXDocContents();
        outContents->path = path;
    }
    return status;
}
