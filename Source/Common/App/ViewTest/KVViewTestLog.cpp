#include "KVViewTestLog.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

namespace KVViewTestLog {

QString reason(int inStatus)
{
    switch (inStatus) {
    case kHXStatusServiceNotRunning:
        return QStringLiteral("Kavora is not connected to Lightroom Classic");
    case kHXStatusTimeout:
        return QStringLiteral("Lightroom Classic did not answer in time");
    case kHXStatusClosed:
        return QStringLiteral("the connection to Lightroom Classic closed");
    case kHXStatusBusy:
        return QStringLiteral("another command from the window still waits for Lightroom Classic");
    case kHXStatusTooLarge:
        return QStringLiteral("an answer was larger than Kavora takes");
    case kHXStatusShortWrite:
    case kHXStatusIOError:
        return QStringLiteral("a file or the connection could not be written or read");
    case kHXStatusBadInput:
        return QStringLiteral("an input or an answer was not valid");
    case kHXStatusNotFound:
        return QStringLiteral("something it needs is not there");
    case kHXStatusUnreadable:
        return QStringLiteral("a file could not be read");
    case kHXStatusNotSupported:
        return QStringLiteral("it is not supported here");
    case kHXStatusOutOfMemory:
        return QStringLiteral("there was not enough memory");
    case kHXStatusDatabaseOpen:
    case kHXStatusNoDatabase:
        return QStringLiteral("a database could not be opened");
    case kHXStatusStore:
        return QStringLiteral("a database could not be read or written");
    case kHXStatusOpenCVFailure:
        return QStringLiteral("an image operation failed");
    default:
        return QStringLiteral("it failed");
    }
}

void failure(const QString& inAction, const QString& inReason, int inStatus)
{
    if (!HXStatusIsFailure(inStatus))
        return;
    HXLog(HXLogLevel::Error, QStringLiteral("%1: %2 (status %3)").arg(inAction, inReason).arg(inStatus));
}

void failure(const QString& inAction, int inStatus)
{
    failure(inAction, reason(inStatus), inStatus);
}

} // namespace KVViewTestLog
