#pragma once

// Face fixtures made from real photographs: the eyes of a detected face painted shut from its
// landmarks (skin from under each eye laid over it with a soft edge, a dark lash line along the
// lower lid), so a real photograph of open eyes yields one of closed eyes.

#include "HXQtCore/Inference/HXCoreMLFace.h"

#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace KVTest {

inline QImage paintEyesShut(const QImage& inImage, const HXCoreMLFace& inFace)
{
    QImage out = inImage.convertToFormat(QImage::Format_RGB888);
    if (inFace.landmarks.size() != HXCoreMLFace::kLandmarkCount)
        return out;
    cv::Mat pixels(out.height(), out.width(), CV_8UC3, out.bits(), size_t(out.bytesPerLine()));
    const cv::Mat original = pixels.clone();
    for (int first : {HXCoreMLFace::kFirstRightEyeLandmark, HXCoreMLFace::kFirstLeftEyeLandmark}) {
        std::vector<cv::Point> eye;
        for (int i = 0; i < 6; ++i) {
            const QPointF p = inFace.landmarks[first + i];
            eye.emplace_back(int(p.x()), int(p.y()));
        }
        const cv::Rect box = cv::boundingRect(eye);
        const int pad = std::max(2, box.width / 4);
        const cv::Rect below = cv::Rect(box.x, box.y + box.height + pad, box.width, std::max(2, box.height))
                               & cv::Rect(0, 0, pixels.cols, pixels.rows);
        const cv::Scalar skin = cv::mean(original(below));
        cv::Mat mask = cv::Mat::zeros(pixels.size(), CV_8U);
        std::vector<cv::Point> hull;
        cv::convexHull(eye, hull);
        cv::fillConvexPoly(mask, hull, 255);
        cv::dilate(mask, mask, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * pad + 1, 2 * pad + 1)));
        cv::GaussianBlur(mask, mask, cv::Size(0, 0), pad / 2.0 + 0.5);
        for (int y = 0; y < pixels.rows; ++y) {
            for (int x = 0; x < pixels.cols; ++x) {
                const float a = mask.at<uchar>(y, x) / 255.0f;
                if (a <= 0.0f)
                    continue;
                cv::Vec3b& p = pixels.at<cv::Vec3b>(y, x);
                for (int c = 0; c < 3; ++c)
                    p[c] = cv::saturate_cast<uchar>(p[c] * (1.0f - a) + skin[c] * a);
            }
        }
        const std::vector<cv::Point> lid = {eye[0], eye[5], eye[4], eye[3]};
        cv::polylines(pixels, lid, false, skin * 0.35, std::max(1, box.width / 12), cv::LINE_AA);
    }
    return out;
}

} // namespace KVTest
