#pragma once

// Camera-size photos for the benchmarks and for the measurement beside the stand-in host: a real
// photograph of the test-image pool enlarged to 6000 x 4000, written as a JPEG with an embedded
// preview of 1800 x 1200 (as cameras embed one) or with only a camera's 160 x 120 thumbnail.
// Header only: the benchmarks and kavora-camera-photos share it.

#include "../Tests/Support/KVExifTestSupport.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace KVBench {

const QSize kCameraSize(6000, 4000);
const QSize kCameraPreviewSize(1800, 1200);
const QSize kCameraThumbnailSize(160, 120);

inline QImage toQImage(const cv::Mat& inBgr)
{
    cv::Mat rgb;
    cv::cvtColor(inBgr, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

// inImage scaled to cover inSize and cut to it around its centre.
inline cv::Mat coverResize(const cv::Mat& inImage, const cv::Size& inSize)
{
    const double scale = std::max(double(inSize.width) / inImage.cols, double(inSize.height) / inImage.rows);
    cv::Mat scaled;
    cv::resize(inImage, scaled, cv::Size(int(std::ceil(inImage.cols * scale)), int(std::ceil(inImage.rows * scale))), 0,
               0, cv::INTER_LINEAR);
    const cv::Rect centre((scaled.cols - inSize.width) / 2, (scaled.rows - inSize.height) / 2, inSize.width,
                          inSize.height);
    return scaled(centre).clone();
}

// Writes the scene as a JPEG of inQuality. With inPreview it embeds an 1800 x 1200 preview at the
// best quality that fits the 64 KB of the EXIF segment (a low one: the preview serves for
// timing, its blockiness makes the blur measure read it sharper than the file); without, a
// 160 x 120 thumbnail. A non-empty inDate ("YYYY:MM:DD HH:MM:SS") becomes the EXIF capture date.
// False when the file or its preview cannot be written.
inline bool writeCameraJpeg(const QString& inPath, const cv::Mat& inScene, bool inPreview, int inQuality = 90,
                            const QString& inDate = QString())
{
    if (!cv::imwrite(inPath.toStdString(), inScene, {cv::IMWRITE_JPEG_QUALITY, inQuality}))
        return false;
    const QSize size = inPreview ? kCameraPreviewSize : kCameraThumbnailSize;
    cv::Mat small;
    cv::resize(inScene, small, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_AREA);
    const QImage preview = toQImage(small);
    const std::vector<int> qualities = inPreview ? std::vector<int>{20, 10, 6, 4, 2} : std::vector<int>{90};
    for (int quality : qualities) {
        if (KVTest::embedPreview(inPath, preview, quality, inDate))
            return true;
    }
    return false;
}

} // namespace KVBench
