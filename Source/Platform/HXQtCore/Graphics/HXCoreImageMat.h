#pragma once

#include <QImage>

#include <opencv2/core.hpp>

// Pixels between Qt images and OpenCV matrices for the image analyses. Any thread.
class HXCoreImageMat {
public:
    HXCoreImageMat() = delete;

    // The image as 8-bit grey (CV_8UC1) or 8-bit BGRA (CV_8UC4, Qt's 32-bit layout), a matrix
    // that owns its pixels. A null image gives an empty matrix.
    static cv::Mat gray(const QImage& inImage);
    static cv::Mat bgra(const QImage& inImage);
    // A CV_8UC1 or CV_8UC4 matrix as a new image (Grayscale8 or RGB32); a null image for any
    // other type.
    static QImage toQImage(const cv::Mat& inMatrix);
};
