#pragma once

// Photo files for tests and benchmarks: a JPEG with an embedded EXIF preview, as cameras write
// them. Header only (the benchmarks use it without the test main).

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <exiv2/exiv2.hpp>

namespace KVTest {

// Embeds inPreview as the file's EXIF thumbnail (a JPEG of inQuality). The EXIF segment of a
// JPEG holds at most 64 KB, so large previews need a low quality: exiv2 leaves out a thumbnail
// that does not fit (with a warning only), which the read-back catches. False when the file
// then carries no thumbnail.
inline bool embedPreview(const QString& inPath, const QImage& inPreview, int inQuality = 90)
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
        file->setExifData(exif);
        file->writeMetadata();
        auto written = Exiv2::ImageFactory::open(inPath.toStdString());
        written->readMetadata();
        return Exiv2::ExifThumbC(written->exifData()).copy().size_ > 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace KVTest
