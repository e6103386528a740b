#pragma once

#include <QImage>
#include <QString>

namespace Exiv2 {
class ExifData;
}

// The EXIF orientation of photo files (1 to 8, 1 upright) and the turn that makes an image
// stored that way upright. Any thread.
class VOOrientation {
public:
    // The file's "Exif.Image.Orientation", 1 when it has none or exiv2 cannot read the file.
    static int ofFile(const QString& inPath);
    static int ofExif(const Exiv2::ExifData& inExif);
    // inImage as it should be seen; inImage itself for 1 and for values outside 1 to 8.
    static QImage upright(const QImage& inImage, int inOrientation);
};
