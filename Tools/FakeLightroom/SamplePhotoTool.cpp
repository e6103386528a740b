// kavora-sample-photo: makes one variant of a photograph for the sample catalog.
//
//   kavora-sample-photo IN OUT [--shut-eye X,Y,W,H]... [--max-size PIXELS] [--crop F] [--shift DX,DY]
//                       [--blur R] [--orientation N] [--date "YYYY:MM:DD HH:MM:SS"] [--preview PIXELS]
//
// In this order: --shut-eye paints one open eye shut, given as the box of the eye's opening in
// IN's upright pixels (skin from just below the eye laid over it with a soft edge, a dark lash
// line along the lower lid; repeat it for the other eye); --max-size shrinks the longer side to
// PIXELS;
// --crop keeps the centred window of F (0 to 1) of each side, moved by --shift pixels, so the
// frames of one burst share their size; --blur runs a box blur of radius R three times (close
// to a Gaussian); --orientation stores the pixels turned so that the EXIF orientation N (1, 3,
// 6 or 8) shows them upright; --date writes EXIF DateTimeOriginal; --preview embeds the written
// photo, its longer side PIXELS, as the EXIF thumbnail, as a camera does (read back to be sure:
// a JPEG's EXIF data holds 64 KB, which fits a preview of about 640 pixels). The format follows
// OUT's extension. Exits non-zero with a message on any failure; an OUT that could not be made
// as asked is not left behind.

#include <QBuffer>
#include <QCommandLineParser>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// One horizontal pass of a box blur of radius inRadius over a 32-bit image, into outImage
// transposed, so that two calls blur both directions.
QImage boxBlurTransposed(const QImage& inImage, int inRadius)
{
    const int w = inImage.width();
    const int h = inImage.height();
    QImage out(h, w, QImage::Format_RGB32);
    const int window = 2 * inRadius + 1;
    std::vector<int> sums(3);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(inImage.constScanLine(y));
        auto at = [&](int x) { return row[qBound(0, x, w - 1)]; };
        int r = 0, g = 0, b = 0;
        for (int x = -inRadius; x <= inRadius; ++x) {
            r += qRed(at(x));
            g += qGreen(at(x));
            b += qBlue(at(x));
        }
        for (int x = 0; x < w; ++x) {
            reinterpret_cast<QRgb*>(out.scanLine(x))[y] = qRgb(r / window, g / window, b / window);
            const QRgb leaving = at(x - inRadius);
            const QRgb entering = at(x + inRadius + 1);
            r += qRed(entering) - qRed(leaving);
            g += qGreen(entering) - qGreen(leaving);
            b += qBlue(entering) - qBlue(leaving);
        }
    }
    return out;
}

QImage blurred(const QImage& inImage, int inRadius)
{
    QImage image = inImage.convertToFormat(QImage::Format_RGB32);
    for (int pass = 0; pass < 3; ++pass)
        image = boxBlurTransposed(boxBlurTransposed(image, inRadius), inRadius);
    return image;
}

// The mean colour of inArea's pixels; invalid when the area holds none.
QColor meanColor(const QImage& inImage, const QRect& inArea)
{
    const QRect area = inArea & inImage.rect();
    if (area.isEmpty())
        return QColor();
    qint64 r = 0, g = 0, b = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(inImage.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            r += qRed(row[x]);
            g += qGreen(row[x]);
            b += qBlue(row[x]);
        }
    }
    const qint64 n = qint64(area.width()) * area.height();
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Paints the open eye whose opening fills inEye shut: the skin just below it, laid over an
// ellipse around the opening with a soft edge, and a dark lash line along the lower lid from
// corner to corner, as a closed eye looks to a face-landmark detector. ioImage is RGB32.
bool paintEyeShut(QImage* ioImage, const QRectF& inEye, QString* outError)
{
    const double pad = qMax(2.0, inEye.width() / 4);
    const QRect below = QRectF(inEye.left(), inEye.bottom() + pad, inEye.width(), qMax(2.0, inEye.height()))
                            .toAlignedRect();
    const QColor skin = meanColor(*ioImage, below);
    if (!skin.isValid() || !ioImage->rect().contains(inEye.toAlignedRect())) {
        *outError = QStringLiteral("the eye box lies outside the photo, or nothing of the photo lies below it");
        return false;
    }
    const QPointF centre = inEye.center();
    const double a = inEye.width() / 2 + pad;
    const double b = inEye.height() / 2 + pad;
    const double feather = pad / 2 + 0.5; // pixels over which the painted skin fades out
    const QRect reach = QRectF(centre.x() - a - 2 * feather, centre.y() - b - 2 * feather, 2 * (a + 2 * feather),
                               2 * (b + 2 * feather))
                            .toAlignedRect() &
                        ioImage->rect();
    for (int y = reach.top(); y <= reach.bottom(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(ioImage->scanLine(y));
        for (int x = reach.left(); x <= reach.right(); ++x) {
            const double dx = (x + 0.5 - centre.x()) / a;
            const double dy = (y + 0.5 - centre.y()) / b;
            // Distance outside the ellipse in pixels, near enough at the scale of the feather.
            const double outside = (std::sqrt(dx * dx + dy * dy) - 1.0) * b;
            const double t = qBound(0.0, 0.5 - outside / (2 * feather), 1.0);
            const double alpha = t * t * (3 - 2 * t);
            if (alpha <= 0.0)
                continue;
            const QRgb p = row[x];
            row[x] = qRgb(int(qRed(p) * (1 - alpha) + skin.red() * alpha + 0.5),
                          int(qGreen(p) * (1 - alpha) + skin.green() * alpha + 0.5),
                          int(qBlue(p) * (1 - alpha) + skin.blue() * alpha + 0.5));
        }
    }
    // The lid's edge: corner to corner through the bottom of the opening.
    QPainterPath lid(QPointF(inEye.left(), centre.y()));
    lid.quadTo(QPointF(centre.x(), 2 * inEye.bottom() - centre.y()), QPointF(inEye.right(), centre.y()));
    QPainter painter(ioImage);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor lash(int(skin.red() * 0.35), int(skin.green() * 0.35), int(skin.blue() * 0.35));
    painter.setPen(QPen(lash, qMax(1.0, inEye.width() / 12), Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(lid);
    return true;
}

// exiv2 leaves out a thumbnail that does not fit in the JPEG's 64 KB EXIF segment (with a
// warning only): the thumbnail is kept under this many bytes, leaving room for the other tags.
constexpr int kMaxThumbnailBytes = 56 * 1024;

// inImage as a JPEG of at most kMaxThumbnailBytes, at the best quality that fits; empty when
// even a low quality does not.
QByteArray thumbnailJpeg(const QImage& inImage)
{
    for (int quality = 90; quality >= 30; quality -= 10) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!inImage.save(&buffer, "JPEG", quality))
            return QByteArray();
        if (bytes.size() <= kMaxThumbnailBytes)
            return bytes;
    }
    return QByteArray();
}

// Writes the capture date, the orientation (0: none) and the thumbnail (empty: none) into the
// file's EXIF data, and checks that a thumbnail it was given is there when read back.
bool writeExif(const QString& inPath, const QString& inDate, int inOrientation, const QByteArray& inThumbnail,
               QString* outError)
{
    try {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        const std::string path = QFile::encodeName(inPath).toStdString();
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        if (!inDate.isEmpty()) {
            exif["Exif.Photo.DateTimeOriginal"] = inDate.toStdString();
            exif["Exif.Image.DateTime"] = inDate.toStdString();
        }
        if (inOrientation != 0)
            exif["Exif.Image.Orientation"] = uint16_t(inOrientation);
        if (!inThumbnail.isEmpty())
            Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(inThumbnail.constData()),
                                                    long(inThumbnail.size()));
        image->writeMetadata();
        if (!inThumbnail.isEmpty()) {
            auto written = Exiv2::ImageFactory::open(path);
            written->readMetadata();
            if (Exiv2::ExifThumbC(written->exifData()).copy().size_ == 0) {
                *outError = QStringLiteral("the file format keeps no EXIF thumbnail");
                return false;
            }
        }
        return true;
    } catch (const std::exception& inError) {
        // exiv2 reports its failures by throwing; this is the tool's boundary with it.
        *outError = QString::fromLocal8Bit(inError.what());
        return false;
    }
}

// Some of the source photographs carry a colour profile that libpng flags as a known incorrect
// sRGB one; Qt reads them correctly all the same, so that one warning is dropped and any other
// goes out as before.
QtMessageHandler gDefaultHandler = nullptr;

void dropKnownProfileWarning(QtMsgType inType, const QMessageLogContext& inContext, const QString& inMessage)
{
    if (inMessage.contains(QLatin1String("iCCP: known incorrect sRGB profile")))
        return;
    gDefaultHandler(inType, inContext, inMessage);
}

int fail(const QString& inText)
{
    std::fprintf(stderr, "kavora-sample-photo: %s\n", qPrintable(inText));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    gDefaultHandler = qInstallMessageHandler(dropKnownProfileWarning);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("in"), QStringLiteral("Source photograph."));
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("File to write."));
    const QCommandLineOption crop(QStringLiteral("crop"), QStringLiteral("Fraction of each side kept."), QStringLiteral("F"));
    const QCommandLineOption shift(QStringLiteral("shift"), QStringLiteral("Window offset in pixels."), QStringLiteral("DX,DY"));
    const QCommandLineOption blur(QStringLiteral("blur"), QStringLiteral("Box blur radius."), QStringLiteral("R"));
    const QCommandLineOption date(QStringLiteral("date"), QStringLiteral("EXIF capture date."), QStringLiteral("DATE"));
    const QCommandLineOption orientation(QStringLiteral("orientation"), QStringLiteral("EXIF orientation."), QStringLiteral("N"));
    const QCommandLineOption maxSize(QStringLiteral("max-size"), QStringLiteral("Longest side in pixels."), QStringLiteral("PIXELS"));
    const QCommandLineOption shutEye(QStringLiteral("shut-eye"), QStringLiteral("Box of an open eye to paint shut."),
                                     QStringLiteral("X,Y,W,H"));
    const QCommandLineOption preview(QStringLiteral("preview"), QStringLiteral("EXIF thumbnail's longest side."),
                                     QStringLiteral("PIXELS"));
    parser.addOptions({crop, shift, blur, date, orientation, maxSize, shutEye, preview});
    parser.addHelpOption();
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2)
        return fail(QStringLiteral("IN and OUT are required"));

    QImageReader reader(files.at(0));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("cannot read %1: %2").arg(files.at(0), reader.errorString()));
    image = image.convertToFormat(QImage::Format_RGB32);

    for (const QString& box : parser.values(shutEye)) {
        const QStringList parts = box.split(QLatin1Char(','));
        bool ok = parts.size() == 4;
        double v[4] = {0, 0, 0, 0};
        for (int i = 0; ok && i < 4; ++i)
            v[i] = parts.at(i).toDouble(&ok);
        if (!ok || v[2] < 2 || v[3] < 1)
            return fail(QStringLiteral("--shut-eye %1 is not X,Y,W,H of an eye (W at least 2, H at least 1)").arg(box));
        QString error;
        if (!paintEyeShut(&image, QRectF(v[0], v[1], v[2], v[3]), &error))
            return fail(QStringLiteral("--shut-eye %1: %2").arg(box, error));
    }
    if (parser.isSet(maxSize)) {
        const int limit = parser.value(maxSize).toInt();
        if (limit > 0 && qMax(image.width(), image.height()) > limit)
            image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (parser.isSet(crop)) {
        const double keep = qBound(0.1, parser.value(crop).toDouble(), 1.0);
        const QStringList offset = parser.value(shift).split(QLatin1Char(','));
        const int dx = offset.value(0).toInt();
        const int dy = offset.value(1).toInt();
        const int w = int(image.width() * keep);
        const int h = int(image.height() * keep);
        const int x = qBound(0, (image.width() - w) / 2 + dx, image.width() - w);
        const int y = qBound(0, (image.height() - h) / 2 + dy, image.height() - h);
        image = image.copy(x, y, w, h);
    }
    if (parser.isSet(blur))
        image = blurred(image, qMax(1, parser.value(blur).toInt()));
    const int turn = parser.value(orientation).toInt();
    // Stored turned back, so that a reader applying the orientation sees the photo upright.
    if (turn == 3)
        image = image.transformed(QTransform().rotate(180));
    else if (turn == 6)
        image = image.transformed(QTransform().rotate(-90));
    else if (turn == 8)
        image = image.transformed(QTransform().rotate(90));
    else if (turn != 0 && turn != 1)
        return fail(QStringLiteral("orientation %1 is not 1, 3, 6 or 8").arg(turn));

    QByteArray thumbnail;
    if (parser.isSet(preview)) {
        const int side = parser.value(preview).toInt();
        if (side < 16)
            return fail(QStringLiteral("--preview %1 is not a size of at least 16 pixels").arg(parser.value(preview)));
        // The thumbnail has the stored pixels' orientation, as the EXIF orientation applies to both.
        thumbnail = thumbnailJpeg(image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        if (thumbnail.isEmpty())
            return fail(QStringLiteral("a preview of %1 pixels does not fit in the EXIF data; ask for a smaller one").arg(side));
    }

    QImageWriter writer(files.at(1));
    writer.setQuality(92);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
        const QString reason = writer.errorString();
        writer.setFileName(QString()); // closes the file before it goes
        QFile::remove(files.at(1));
        return fail(QStringLiteral("cannot write %1: %2").arg(files.at(1), reason));
    }
    QString error;
    if ((parser.isSet(date) || turn != 0 || !thumbnail.isEmpty()) &&
        !writeExif(files.at(1), parser.value(date), turn, thumbnail, &error)) {
        QFile::remove(files.at(1)); // no photo without what was asked of it
        return fail(QStringLiteral("cannot write the EXIF data of %1: %2").arg(files.at(1), error));
    }
    return 0;
}
