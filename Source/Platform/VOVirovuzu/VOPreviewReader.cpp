#include "VOPreviewReader.h"

#include "VOOrientation.h"
#include "VOPixelBudget.h"
#include "VORawPreview.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <exiv2/exiv2.hpp>


namespace {

// Once per process, before the first file is read, whichever thread reads it: exiv2's messages
// muted (unknown formats are not errors here) and its XMP parser set up, which exiv2 asks for
// before several threads read metadata.
void prepareExiv2()
{
    static const bool sReady = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        return true;
    }();
    Q_UNUSED(sReady);
}

// Whether an image of inSize can fill inTarget under a fit without being enlarged.
bool covers(const QSize& inSize, const QSize& inTarget)
{
    return inSize.width() >= inTarget.width() || inSize.height() >= inTarget.height();
}

// The smallest embedded preview that covers the target, decoded; a null image when the file
// has none that covers it (or exiv2 cannot read the file). exiv2 errors are expected for
// formats it does not know and only mean "no preview".
QImage readEmbeddedPreview(const QString& inPath, const QSize& inTarget)
{
    try {
        prepareExiv2();
        auto image = Exiv2::ImageFactory::open(inPath.toStdString());
        if (!image.get())
            return QImage();
        image->readMetadata();
        Exiv2::PreviewManager manager(*image);
        const Exiv2::PreviewPropertiesList properties = manager.getPreviewProperties();
        const Exiv2::PreviewProperties* best = nullptr;
        for (const Exiv2::PreviewProperties& candidate : properties) {
            const QSize size(int(candidate.width_), int(candidate.height_));
            if (!covers(size, inTarget))
                continue;
            if (!best || quint64(candidate.width_) * candidate.height_ < quint64(best->width_) * best->height_)
                best = &candidate;
        }
        if (!best)
            return QImage();
        const Exiv2::PreviewImage preview = manager.getPreviewImage(*best);
        QByteArray bytes(reinterpret_cast<const char*>(preview.pData()), int(preview.size()));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.isValid() && !covers(size, inTarget))
            return QImage();
        if (VOPixelBudget::check(size, inPath + QStringLiteral(" (embedded preview)")) != kHXStatusOK)
            return QImage();
        if (size.isValid())
            reader.setScaledSize(VOPreviewReader::fitSize(size, inTarget));
        return reader.read();
    } catch (const std::exception&) {
        return QImage();
    }
}

// The size that brings inSize's shorter side down to inShortSide (inSize when it is not longer).
QSize shrinkShortSide(const QSize& inSize, int inShortSide)
{
    const int shortSide = qMin(inSize.width(), inSize.height());
    if (inShortSide <= 0 || shortSide <= inShortSide)
        return inSize;
    const double scale = double(inShortSide) / shortSide;
    return QSize(qMax(1, qRound(inSize.width() * scale)), qMax(1, qRound(inSize.height() * scale)));
}

enum class EmbeddedOutcome { Image, NoPreview, Unreadable };

// exiv2's preview nearest the target's shorter side, decoded and upright.
EmbeddedOutcome readExivPreview(const QString& inPath, int inShortSide, QImage* outImage)
{
    try {
        prepareExiv2();
        auto image = Exiv2::ImageFactory::open(inPath.toStdString());
        if (!image.get())
            return EmbeddedOutcome::Unreadable;
        image->readMetadata();
        const int orientation = VOOrientation::ofExif(image->exifData());

        Exiv2::PreviewManager manager(*image);
        const Exiv2::PreviewPropertiesList properties = manager.getPreviewProperties();
        const Exiv2::PreviewProperties* best = nullptr;
        const auto shortOf = [](const Exiv2::PreviewProperties& p) { return qMin(p.width_, p.height_); };
        const auto area = [](const Exiv2::PreviewProperties& p) { return quint64(p.width_) * p.height_; };
        for (const Exiv2::PreviewProperties& candidate : properties) {
            if (!best) {
                best = &candidate;
                continue;
            }
            const bool candidateCovers = int(shortOf(candidate)) >= inShortSide;
            const bool bestCovers = int(shortOf(*best)) >= inShortSide;
            if (candidateCovers && (!bestCovers || area(candidate) < area(*best)))
                best = &candidate;
            else if (!candidateCovers && !bestCovers && area(candidate) > area(*best))
                best = &candidate;
        }
        if (!best)
            return EmbeddedOutcome::NoPreview;
        const Exiv2::PreviewImage preview = manager.getPreviewImage(*best);
        QByteArray bytes(reinterpret_cast<const char*>(preview.pData()), int(preview.size()));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(false);
        const QSize size = reader.size();
        if (VOPixelBudget::check(size, inPath + QStringLiteral(" (embedded preview)")) != kHXStatusOK)
            return EmbeddedOutcome::NoPreview;
        if (size.isValid())
            reader.setScaledSize(shrinkShortSide(size, inShortSide));
        const QImage decoded = reader.read();
        if (decoded.isNull())
            return EmbeddedOutcome::NoPreview;
        *outImage = VOOrientation::upright(decoded, orientation);
        return EmbeddedOutcome::Image;
    } catch (const std::exception&) {
        return EmbeddedOutcome::Unreadable;
    }
}

} // namespace

int VOPreviewReader::readEmbedded(const HXQtPath& inPath, const QSize& inTargetSize, Result* outResult)
{
    *outResult = Result();
    const QString path = inPath.path();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        HX_LOG_STATUS(kHXStatusNotFound);
        return kHXStatusNotFound;
    }
    // A photo over the budget is refused here too, although only its previews would be
    // decoded: a caller that finds no preview decodes the file next.
    HX_CHECK(VOPixelBudget::checkFile(path));
    const int shortSide = qMin(inTargetSize.width(), inTargetSize.height());
    QImage image;
    const EmbeddedOutcome exiv = readExivPreview(path, shortSide, &image);
    if (exiv == EmbeddedOutcome::Image) {
        outResult->image = image;
        outResult->source = Source::EmbeddedPreview;
        return kHXStatusOK;
    }
    // exiv2 lists no previews for some RAW formats that LibRaw reads.
    QImage thumb;
    const VORawPreview::Outcome raw = VORawPreview::read(path, &thumb);
    if (raw == VORawPreview::Outcome::Image) {
        const QSize size = shrinkShortSide(thumb.size(), shortSide);
        outResult->image = size == thumb.size() ? thumb : thumb.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        outResult->source = Source::EmbeddedPreview;
        return kHXStatusOK;
    }
    if (exiv == EmbeddedOutcome::Unreadable && raw == VORawPreview::Outcome::NotRaw) {
        HXLog(HXLogLevel::Warning, QStringLiteral("VOPreviewReader: cannot read %1").arg(path));
        HX_LOG_STATUS(kHXStatusUnreadable);
        return kHXStatusUnreadable;
    }
    return kHXStatusOK;
}

QSize VOPreviewReader::fitSize(const QSize& inSize, const QSize& inBox)
{
    if (inSize.isEmpty() || inBox.isEmpty())
        return inSize;
    if (inSize.width() <= inBox.width() && inSize.height() <= inBox.height())
        return inSize;
    QSize fitted = inSize.scaled(inBox, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

int VOPreviewReader::read(const HXQtPath& inPath, const QSize& inTargetSize, Result* outResult, bool inAllowEmbedded)
{
    *outResult = Result();
    const QString path = inPath.path();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        HX_LOG_STATUS(kHXStatusNotFound);
        return kHXStatusNotFound;
    }

    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize fileSize = reader.size();
    outResult->fileSize = fileSize;
    HX_CHECK(VOPixelBudget::check(fileSize, path));

    // A file Qt decodes at reduced scale itself (JPEG) is as cheap through the decoder as
    // through its thumbnail when the thumbnail is too small; the embedded preview wins only
    // when one covers the target.
    if (inAllowEmbedded) {
        QImage preview = readEmbeddedPreview(path, inTargetSize);
        if (!preview.isNull()) {
            outResult->image = preview;
            outResult->source = Source::EmbeddedPreview;
            return kHXStatusOK;
        }
    }

    if (fileSize.isValid() && !inTargetSize.isEmpty())
        reader.setScaledSize(fitSize(fileSize, inTargetSize));
    QImage decoded = reader.read();
    if (decoded.isNull()) {
        HXLog(HXLogLevel::Warning,
              QStringLiteral("VOPreviewReader: cannot decode %1: %2").arg(path, reader.errorString()));
        HX_LOG_STATUS(kHXStatusUnreadable);
        return kHXStatusUnreadable;
    }
    outResult->image = decoded;
    outResult->source = Source::ScaledDecode;
    return kHXStatusOK;
}
