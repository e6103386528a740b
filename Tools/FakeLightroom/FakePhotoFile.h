#pragma once

// Reading one photo file as the host's catalog knows it: its format from the content, its pixel
// size, its EXIF orientation and capture date (exiv2), and its pixels for exports (Qt image IO,
// LibRaw's embedded preview for raw files).

#include <QImage>
#include <QString>

namespace fakelr {

struct FakePhotoFacts {
    QString fileFormat;     // "JPG", "PNG", "TIFF", "DNG" or "RAW"
    int storedWidth = 0;    // pixels as stored, before the orientation is applied
    int storedHeight = 0;
    int orientation = 1;    // EXIF orientation 1 to 8
    qint64 captureDate = 0; // seconds since 1970-01-01, the EXIF date read as UTC; the file time when absent
    bool captureDateFromExif = false;
};

class FakePhotoFile
{
public:
    // The extensions the catalog picks up, lower case.
    static bool hasPhotoExtension(const QString& inFileName);
    // False with outError when the file is not a photo the host can describe.
    static bool readFacts(const QString& inPath, FakePhotoFacts* outFacts, QString* outError);
    // The pixels upright (orientation applied); a null image with outError on failure. With
    // inScale below 1, a JPEG may be decoded smaller, at libjpeg's nearest eighth of its size
    // that is still at least inScale of it (much faster than decoding it whole and scaling
    // down); other files come whole. outFullSize gets the upright size of the whole picture
    // (of a raw file: of its preview).
    static QImage loadUpright(const QString& inPath, QString* outError, double inScale = 1.0, QSize* outFullSize = nullptr);
    // "YYYY:MM:DD HH:MM:SS" (EXIF form) to seconds, read as UTC; -1 when it does not parse.
    static qint64 exifDateToSeconds(const QString& inText);
};

} // namespace fakelr
