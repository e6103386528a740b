#include "VOPreviewReader.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <exiv2/exiv2.hpp>


namespace {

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
        static const bool sMuted = [] {
            Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);   // unknown formats are not errors here
            return true;
        }();
        Q_UNUSED(sMuted);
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
        if (size.isValid())
            reader.setScaledSize(VOPreviewReader::fitSize(size, inTarget));
        return reader.read();
    } catch (const std::exception&) {
        return QImage();
    }
}

} // namespace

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
