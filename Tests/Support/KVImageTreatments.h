#pragma once

// Develop treatments made with plain arithmetic on encoded RGB, for the tests that need photos
// developed alike (the image encoder, learning and applying looks). Header only.

#include <QImage>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace KVTest {

// A develop treatment, applied to encoded RGB values 0..1.
using Treatment = std::function<cv::Vec3f(cv::Vec3f)>;

// A symmetric S-curve around the mid-tones.
inline float contrastCurve(float inValue, float inAmount)
{
    const float centred = inValue - 0.5f;
    return std::clamp(0.5f + centred * inAmount - 1.2f * (inAmount - 1.0f) * centred * centred * centred, 0.0f, 1.0f);
}

inline cv::Vec3f saturate(cv::Vec3f inRgb, float inAmount)
{
    const float grey = 0.299f * inRgb[0] + 0.587f * inRgb[1] + 0.114f * inRgb[2];
    cv::Vec3f out;
    for (int c = 0; c < 3; ++c)
        out[c] = std::clamp(grey + (inRgb[c] - grey) * inAmount, 0.0f, 1.0f);
    return out;
}

// A warm, contrasty grade: white balance toward amber, an S-curve, more saturation.
inline cv::Vec3f warmContrasty(cv::Vec3f inRgb)
{
    cv::Vec3f v(inRgb[0] * 1.10f + 0.03f, inRgb[1] * 1.0f + 0.01f, inRgb[2] * 0.80f);
    for (int c = 0; c < 3; ++c)
        v[c] = contrastCurve(std::clamp(v[c], 0.0f, 1.0f), 1.45f);
    return saturate(v, 1.3f);
}

// A cool, faded grade: blue-green balance, lifted blacks and lowered whites, less saturation.
inline cv::Vec3f coolFaded(cv::Vec3f inRgb)
{
    cv::Vec3f v = saturate(inRgb, 0.6f);
    v = cv::Vec3f(v[0] * 0.85f, v[1] * 0.97f + 0.02f, v[2] * 1.05f + 0.05f);
    for (int c = 0; c < 3; ++c)
        v[c] = std::clamp(0.16f + 0.7f * v[c], 0.0f, 1.0f);
    return v;
}

inline QImage treated(const QImage& inImage, const Treatment& inTreatment)
{
    QImage image = inImage.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const cv::Vec3f out = inTreatment(cv::Vec3f(line[3 * x] / 255.0f, line[3 * x + 1] / 255.0f,
                                                        line[3 * x + 2] / 255.0f));
            for (int c = 0; c < 3; ++c)
                line[3 * x + c] = uchar(std::lround(out[c] * 255.0f));
        }
    }
    return image;
}

// The rendition the look jobs hand the encoder: at most 1024 pixels on a side.
inline QImage rendition(const QImage& inImage)
{
    return inImage.width() > 1024 || inImage.height() > 1024
               ? inImage.scaled(1024, 1024, Qt::KeepAspectRatio, Qt::SmoothTransformation)
               : inImage;
}

} // namespace KVTest
