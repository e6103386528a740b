#pragma once

// Small photo files for the stand-in host's tests.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QString>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

namespace FakeTest {

// An image file of inSize with a colour gradient, and optionally EXIF date and orientation.
inline void writePhoto(const QString& inPath, const QSize& inSize, const char* inDate = nullptr, int inOrientation = 0)
{
    QDir().mkpath(QFileInfo(inPath).absolutePath());
    QImage image(inSize, QImage::Format_RGB32);
    for (int y = 0; y < inSize.height(); ++y)
        for (int x = 0; x < inSize.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / inSize.width(), y * 255 / inSize.height(), 128));
    ASSERT_TRUE(image.save(inPath)) << qPrintable(inPath);
    if (!inDate && !inOrientation)
        return;
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(inPath).toStdString());
    file->readMetadata();
    if (inDate)
        file->exifData()["Exif.Photo.DateTimeOriginal"] = std::string(inDate);
    if (inOrientation)
        file->exifData()["Exif.Image.Orientation"] = uint16_t(inOrientation);
    file->writeMetadata();
}

} // namespace FakeTest
