#include "HXWidgetsLoadImage.h"

#include "HXCore/HXLog.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>

namespace {

QString highDensityPath(const QString& inPath)
{
    const int slash = inPath.lastIndexOf(QLatin1Char('/'));
    const int dot = inPath.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        return inPath + QStringLiteral("@2x");
    return inPath.left(dot) + QStringLiteral("@2x") + inPath.mid(dot);
}

} // namespace

QImage HXWidgetsLoadImage(const QString& inPath)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return HXWidgetsLoadImage(inPath, ratio);
}

QImage HXWidgetsLoadImage(const QString& inPath, qreal inDevicePixelRatio)
{
    if (inPath.isEmpty())
        return QImage();
    if (inDevicePixelRatio > 1.0) {
        const QString hiPath = highDensityPath(inPath);
        if (QFileInfo::exists(hiPath)) {
            QImage image(hiPath);
            if (!image.isNull()) {
                image.setDevicePixelRatio(2.0);
                return image;
            }
        }
    }
    QImageReader reader(inPath);
    QImage image = reader.read();
    if (image.isNull())
        HXLog(HXLogLevel::Warning, QStringLiteral("Could not load image %1: %2").arg(inPath, reader.errorString()));
    return image;
}
