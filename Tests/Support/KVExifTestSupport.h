#pragma once

// Photo files with embedded previews, for the tests of preview readers and their users and for
// the benchmarks (header only: they use it without the test main).

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <exiv2/exiv2.hpp>

namespace KVTest {

// Embeds inPreview as the file's EXIF thumbnail (a JPEG of inQuality; the file must be a format
// exiv2 writes, such as JPEG). The EXIF segment of a JPEG holds at most 64 KB, so large previews
// need a low quality: exiv2 leaves out a thumbnail that does not fit (with a warning only), which
// the read-back catches. A non-empty inDate ("YYYY:MM:DD HH:MM:SS") is written as the capture
// date in the same pass. False when the file then carries no thumbnail.
inline bool embedPreview(const QString& inPath, const QImage& inPreview, int inQuality = 90,
                         const QString& inDate = QString())
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!inPreview.save(&buffer, "JPEG", inQuality))
        return false;
    try {
        auto file = Exiv2::ImageFactory::open(inPath.toStdString());
        file->readMetadata();
        Exiv2::ExifData exif = file->exifData();
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
        if (!inDate.isEmpty())
            exif["Exif.Photo.DateTimeOriginal"] = inDate.toStdString();
        file->setExifData(exif);
        file->writeMetadata();
        auto written = Exiv2::ImageFactory::open(inPath.toStdString());
        written->readMetadata();
        return Exiv2::ExifThumbC(written->exifData()).copy().size_ > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Embeds a JPEG thumbnail of one colour in the file's EXIF data.
inline bool embedThumbnail(const QString& inPath, QSize inSize, QColor inColor)
{
    QImage thumb(inSize, QImage::Format_RGB32);
    thumb.fill(inColor);
    return embedPreview(inPath, thumb, 90);
}

} // namespace KVTest
