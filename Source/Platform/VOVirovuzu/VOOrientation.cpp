/*
 * Reads the EXIF orientation with exiv2 and maps values 2 to 8 to a QTransform of turns and
 * mirrorings. Missing, unreadable or out-of-range values all become 1, which leaves the image
 * alone.
 */
#include "VOOrientation.h"

#include <QTransform>

#include <exiv2/exiv2.hpp>

int VOOrientation::ofExif(const Exiv2::ExifData& inExif)
{
    const auto tag = inExif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (tag == inExif.end() || tag->count() == 0)
        return 1;
    const long value = tag->toLong();
    return value >= 1 && value <= 8 ? int(value) : 1;
}

int VOOrientation::ofFile(const QString& inPath)
{
    try {
        auto image = Exiv2::ImageFactory::open(inPath.toStdString());
        if (!image.get())
            return 1;
        image->readMetadata();
        return ofExif(image->exifData());
    } catch (const std::exception&) {
        return 1;   // formats exiv2 does not know carry no orientation it could read
    }
}

QImage VOOrientation::upright(const QImage& inImage, int inOrientation)
{
    QTransform t;
    switch (inOrientation) {
    case 2: t.scale(-1, 1); break;
    case 3: t.rotate(180); break;
    case 4: t.scale(1, -1); break;
    case 5: t.rotate(90); t.scale(-1, 1); break;
    case 6: t.rotate(90); break;
    case 7: t.rotate(-90); t.scale(-1, 1); break;
    case 8: t.rotate(-90); break;
    default: return inImage;
    }
    // transformed() sizes the result to fit and shifts it into view, so no translation is needed:
    // a 400x300 image with orientation 6 becomes 300x400.
    return inImage.transformed(t);
}
