/*
 * Compares a claimed image size with the fixed limits: checkFile takes the size from the file's
 * header and passes it to check, which turns a refusal by allows into a log entry and a status.
 */
#include "VOPixelBudget.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QImageReader>

namespace VOPixelBudget {

bool allows(const QSize& inSize)
{
    if (!inSize.isValid())
        return true;
    // The product needs 64 bits: 65000 by 65000 passes the side test but makes 4.225 billion
    // pixels, more than an int holds.
    return inSize.width() <= kMaxSide && inSize.height() <= kMaxSide
           && qint64(inSize.width()) * inSize.height() <= kMaxPixels;
}

int check(const QSize& inSize, const QString& inPath)
{
    if (allows(inSize))
        return kHXStatusOK;
    HXLog(HXLogLevel::Warning, QStringLiteral("%1 claims %2 by %3 pixels, more than any photo may have; it is not decoded")
                                   .arg(inPath)
                                   .arg(inSize.width())
                                   .arg(inSize.height()));
    HX_LOG_STATUS(kHXStatusTooLarge);
    return kHXStatusTooLarge;
}

int checkFile(const QString& inPath)
{
    QImageReader reader(inPath);
    reader.setAutoTransform(false);
    return check(reader.size(), inPath);
}

} // namespace VOPixelBudget
