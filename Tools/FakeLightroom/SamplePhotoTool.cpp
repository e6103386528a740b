// kavora-sample-photo: makes one variant of a photograph for the sample catalog.
//
//   kavora-sample-photo IN OUT [--crop F] [--shift DX,DY] [--blur R] [--date "YYYY:MM:DD HH:MM:SS"]
//                       [--orientation N] [--max-size PIXELS]
//
// --crop keeps the centred window of F (0 to 1) of each side, moved by --shift pixels, so the
// frames of one burst share their size; --blur runs a box blur of radius R three times (close
// to a Gaussian); --orientation stores the pixels turned so that the EXIF orientation N (1, 3,
// 6 or 8) shows them upright; --date writes EXIF DateTimeOriginal. The format follows OUT's
// extension. Exits non-zero with a message on any failure.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

#include <exiv2/exiv2.hpp>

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

bool writeExif(const QString& inPath, const QString& inDate, int inOrientation, QString* outError)
{
    try {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(inPath).toStdString());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        if (!inDate.isEmpty()) {
            exif["Exif.Photo.DateTimeOriginal"] = inDate.toStdString();
            exif["Exif.Image.DateTime"] = inDate.toStdString();
        }
        if (inOrientation != 0)
            exif["Exif.Image.Orientation"] = uint16_t(inOrientation);
        image->writeMetadata();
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
    parser.addOptions({crop, shift, blur, date, orientation, maxSize});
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

    QImageWriter writer(files.at(1));
    writer.setQuality(92);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        return fail(QStringLiteral("cannot write %1: %2").arg(files.at(1), writer.errorString()));
    QString error;
    if ((parser.isSet(date) || turn != 0) && !writeExif(files.at(1), parser.value(date), turn, &error))
        return fail(QStringLiteral("cannot write the EXIF data of %1: %2").arg(files.at(1), error));
    return 0;
}
