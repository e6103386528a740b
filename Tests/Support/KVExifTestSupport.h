#pragma once

// Photo files with embedded previews, for the tests of preview readers and their users.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <exiv2/exiv2.hpp>

namespace KVTest {

// Embeds a JPEG thumbnail of one colour in the file's EXIF data (the file must be a format
// exiv2 writes, such as JPEG).
inline void embedThumbnail(const QString& inPath, QSize inSize, QColor inColor)
{
    QImage thumb(inSize, QImage::Format_RGB32);
    thumb.fill(inColor);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    thumb.save(&buffer, "JPEG", 90);
    auto image = Exiv2::ImageFactory::open(inPath.toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
    image->setExifData(exif);
    image->writeMetadata();
}

} // namespace KVTest
