/*
 * Turns a photo file into a set of facts and, on request, into upright pixels. The leading bytes,
 * not the extension, decide the format, and the format decides whether LibRaw or Qt supplies the
 * size and the pixels. Loading pixels starts by reading the facts, because the decoding path and
 * the final rotation depend on them. Each step opens the file anew, and the only state kept
 * between calls is the one-time silencing of exiv2. Failures come back as false or a null image
 * with an error text, except for EXIF problems, which just leave the defaults.
 */
#include "FakePhotoFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

#include <cmath>
#include <memory>

namespace fakelr {

namespace {

// These sets are compared with a lower-cased suffix and only preselect files by name. A PNG named
// .jpg passes here and is still reported as "PNG" once its content is read.
const QSet<QString> kPlainExtensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                        QStringLiteral("tif"), QStringLiteral("tiff")};
const QSet<QString> kRawExtensions = {QStringLiteral("dng"), QStringLiteral("nef"), QStringLiteral("cr2"),
                                      QStringLiteral("cr3"), QStringLiteral("crw"), QStringLiteral("arw"),
                                      QStringLiteral("raf"), QStringLiteral("orf"), QStringLiteral("rw2"),
                                      QStringLiteral("pef"), QStringLiteral("srw"), QStringLiteral("nrw")};

// The static initialiser runs the lambda once, on the first call, however many files are read
// later.
void muteExiv2()
{
    // exiv2 reports every unknown tag and format on standard error; the host reads what it can.
    static const bool sMuted = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    Q_UNUSED(sMuted);
}

// The format as the file's first bytes tell it; raw files are told apart from plain TIFFs by
// whether LibRaw can open them.
QString formatFromContent(const QString& inPath, bool* outRaw)
{
    *outRaw = false;
    QFile file(inPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // A file shorter than 16 bytes just gives a shorter array, which then fails the comparisons it
    // is too short for.
    const QByteArray head = file.read(16);
    if (head.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("JPG");
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("PNG");
    // In an ISO media file the box type follows a four-byte length, hence the comparison at offset
    // 4 rather than at the start.
    const bool tiffLike = head.startsWith("II*\0") || head.startsWith("MM\0*") || head.startsWith("IIRO") ||
                          head.startsWith("IIU\0") || head.mid(4, 8) == "ftypcrx " || head.startsWith("FUJIFILM");
    if (!tiffLike)
        return QString();
    auto raw = std::make_unique<LibRaw>();
    const bool opened = raw->open_file(QFile::encodeName(inPath).constData()) == LIBRAW_SUCCESS;
    // The DNG version has to be read before recycle(), which resets the data of the opened file.
    const bool dng = opened && raw->imgdata.idata.dng_version != 0;
    raw->recycle();
    // A file LibRaw declines is still a TIFF if its header says so; the other raw signatures then
    // count as unrecognised.
    if (!opened)
        return head.startsWith("II*") || head.startsWith("MM") ? QStringLiteral("TIFF") : QString();
    *outRaw = true;
    return dng ? QStringLiteral("DNG") : QStringLiteral("RAW");
}

bool readRawSize(const QString& inPath, int* outWidth, int* outHeight)
{
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(QFile::encodeName(inPath).constData()) != LIBRAW_SUCCESS)
        return false;
    *outWidth = raw->imgdata.sizes.width;
    *outHeight = raw->imgdata.sizes.height;
    raw->recycle();
    return *outWidth > 0 && *outHeight > 0;
}

// Orientation and capture date from the EXIF block; untouched when absent or unreadable.
void readExif(const QString& inPath, FakePhotoFacts* ioFacts)
{
    muteExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(inPath).toStdString());
        if (!image.get())
            return;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end()) {
            const long value = orientation->toLong();
            // A value outside 1 to 8 is ignored, which leaves the default of 1, meaning no
            // rotation.
            if (value >= 1 && value <= 8)
                ioFacts->orientation = int(value);
        }
        // The keys are tried in order of preference and the first usable date ends the search, so
        // a blank original date falls through to the digitized one.
        for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime"}) {
            const auto date = exif.findKey(Exiv2::ExifKey(key));
            if (date == exif.end())
                continue;
            const qint64 seconds = FakePhotoFile::exifDateToSeconds(QString::fromStdString(date->toString()));
            if (seconds >= 0) {
                ioFacts->captureDate = seconds;
                ioFacts->captureDateFromExif = true;
                return;
            }
        }
    } catch (const std::exception&) {
        // exiv2 reports a file it cannot parse by throwing: the photo simply has no EXIF facts.
    }
}

// The mirroring is done before the rotation, and cases 5 and 7 depend on that order. For 5, in an
// image W wide, pixel (x, y) goes to (W-1-x, y) and then, turned by 270 degrees, to (y, x).
// Orientations 5 to 8 swap width and height.
QImage applyOrientation(const QImage& inImage, int inOrientation)
{
    QTransform transform;
    bool mirror = false;
    switch (inOrientation) {
    case 2: mirror = true; break;
    case 3: transform.rotate(180); break;
    case 4: transform.rotate(180); mirror = true; break;
    case 5: transform.rotate(270); mirror = true; break; // transpose
    case 6: transform.rotate(90); break;
    case 7: transform.rotate(90); mirror = true; break; // transverse
    case 8: transform.rotate(270); break;
    default: break;
    }
    QImage image = mirror ? inImage.mirrored(true, false) : inImage;
    return transform.isIdentity() ? image : image.transformed(transform);
}

QImage loadRawPreview(const QString& inPath, QString* outError)
{
    auto raw = std::make_unique<LibRaw>();
    // The preview can only be unpacked from an opened file, so the short-circuit of the condition
    // matters.
    if (raw->open_file(QFile::encodeName(inPath).constData()) != LIBRAW_SUCCESS || raw->unpack_thumb() != LIBRAW_SUCCESS) {
        *outError = QStringLiteral("no readable preview in the raw file %1").arg(inPath);
        return QImage();
    }
    const libraw_thumbnail_t& thumb = raw->imgdata.thumbnail;
    // A bitmap preview is wrapped around LibRaw's own buffer, so it needs the deep copy to outlive
    // recycle(). The row length is passed because the rows are packed: 161 pixels take 483 bytes,
    // where QImage would otherwise assume 484. Other preview formats leave the image null.
    QImage image;
    if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG)
        image.loadFromData(reinterpret_cast<const uchar*>(thumb.thumb), int(thumb.tlength), "JPEG");
    else if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP && thumb.tcolors == 3)
        image = QImage(reinterpret_cast<const uchar*>(thumb.thumb), thumb.twidth, thumb.theight, thumb.twidth * 3,
                       QImage::Format_RGB888)
                    .copy();
    raw->recycle();
    if (image.isNull())
        *outError = QStringLiteral("the preview of the raw file %1 cannot be decoded").arg(inPath);
    return image;
}

} // namespace

bool FakePhotoFile::hasPhotoExtension(const QString& inFileName)
{
    const QString suffix = QFileInfo(inFileName).suffix().toLower();
    return kPlainExtensions.contains(suffix) || kRawExtensions.contains(suffix);
}

qint64 FakePhotoFile::exifDateToSeconds(const QString& inText)
{
    // The EXIF form is 19 characters long, so anything after the seconds is cut off. "1970:01:02
    // 00:00:00" gives 86400, while an all-zero date is invalid and gives -1.
    const QDateTime local = QDateTime::fromString(inText.trimmed().left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!local.isValid())
        return -1;
    // EXIF dates carry no zone; reading them as UTC keeps the numbers the same on every machine.
    return QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch();
}

bool FakePhotoFile::readFacts(const QString& inPath, FakePhotoFacts* outFacts, QString* outError)
{
    *outFacts = FakePhotoFacts();
    const QFileInfo info(inPath);
    if (!info.isFile() || !info.isReadable()) {
        *outError = QStringLiteral("cannot read %1").arg(inPath);
        return false;
    }
    bool raw = false;
    outFacts->fileFormat = formatFromContent(inPath, &raw);
    if (outFacts->fileFormat.isEmpty()) {
        *outError = QStringLiteral("%1 is not a JPEG, PNG, TIFF or raw file").arg(inPath);
        return false;
    }
    if (raw) {
        if (!readRawSize(inPath, &outFacts->storedWidth, &outFacts->storedHeight)) {
            *outError = QStringLiteral("cannot read the size of the raw file %1").arg(inPath);
            return false;
        }
    } else {
        QImageReader reader(inPath);
        reader.setAutoTransform(false);
        const QSize size = reader.size();
        if (!size.isValid()) {
            *outError = QStringLiteral("cannot read the size of %1: %2").arg(inPath, reader.errorString());
            return false;
        }
        outFacts->storedWidth = size.width();
        outFacts->storedHeight = size.height();
    }
    readExif(inPath, outFacts);
    // The file time is only a fallback, so this has to follow readExif(), which sets the flag.
    if (!outFacts->captureDateFromExif)
        outFacts->captureDate = info.lastModified().toSecsSinceEpoch();
    return true;
}

QImage FakePhotoFile::loadUpright(const QString& inPath, QString* outError, double inScale, QSize* outFullSize)
{
    FakePhotoFacts facts;
    if (!readFacts(inPath, &facts, outError))
        return QImage();
    // Raw files give their embedded preview and ignore inScale. A null preview stays null through
    // the rotation, with the error already set.
    if (facts.fileFormat == QLatin1String("RAW") || facts.fileFormat == QLatin1String("DNG")) {
        const QImage preview = applyOrientation(loadRawPreview(inPath, outError), facts.orientation);
        if (outFullSize)
            *outFullSize = preview.size();
        return preview;
    }
    // A picture stored as 6000 x 4000 with orientation 6 is reported as 4000 x 6000. This comes
    // from the facts, so a reduced decode does not affect it.
    if (outFullSize)
        *outFullSize = facts.orientation >= 5 ? QSize(facts.storedHeight, facts.storedWidth)
                                              : QSize(facts.storedWidth, facts.storedHeight);
    QImageReader reader(inPath);
    // Qt must not rotate the image itself, because applyOrientation() does so at the end and the
    // turn would be applied twice.
    reader.setAutoTransform(false);
    if (facts.fileFormat == QLatin1String("JPG") && inScale > 0 && inScale < 1) {
        // Asked for an eighth-step size (rounded down, so that Qt picks that eighth), Qt's JPEG
        // reader has libjpeg decode at it.
        const int eighths = qBound(1, int(std::ceil(inScale * 8 - 1e-9)), 8);
        // A scale of 0.3 is 2.4 eighths, rounded up to 3, so 6000 x 4000 decodes at 2250 x 1500.
        // The tiny subtraction keeps rounding noise from pushing an exact eighth up to the next.
        // The size uses the stored axes, as the rotation comes later, and is never below 1 pixel.
        if (eighths < 8)
            reader.setScaledSize(QSize(qMax(1, facts.storedWidth * eighths / 8), qMax(1, facts.storedHeight * eighths / 8)));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        *outError = QStringLiteral("cannot decode %1: %2").arg(inPath, reader.errorString());
        return QImage();
    }
    return applyOrientation(image, facts.orientation);
}

} // namespace fakelr
