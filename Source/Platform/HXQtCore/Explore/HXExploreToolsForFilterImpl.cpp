/*
 * Answers the filter's questions from path text, Qt's storage information and the borrowed core,
 * with no cache and no state that changes after construction. Only makePath reaches the core; the
 * other methods work from their arguments. The settings questions reset their output before they
 * refuse, so a caller finds no stale value in it.
 */
#include "HXExploreToolsForFilterImpl.h"

#include "HXCore/HXStatus.h"
#include "IHXExploreCore.h"

#include <QDir>
#include <QStorageInfo>

HXExploreToolsForFilterImpl::HXExploreToolsForFilterImpl(IHXExploreCore* inCore, bool inFlag)
    : mCore(inCore), mFlag(inFlag)
{
}

HXExploreToolsForFilterImpl::~HXExploreToolsForFilterImpl() = default;

bool HXExploreToolsForFilterImpl::isVolumeOnline(const HXQtPath& inPath) const
{
    if (inPath.isEmpty())
        return false;
    // The photo's folder is asked, not the photo, so a missing file in an existing folder doesn't
    // make the volume offline.
    const QStorageInfo volume(inPath.parent().isEmpty() ? inPath.path() : inPath.parent().path());
    return volume.isValid() && volume.isReady();
}

int HXExploreToolsForFilterImpl::registerItem(const QString& inID, const HXQtPath& inPath)
{
    Q_UNUSED(inID);
    Q_UNUSED(inPath);
    // Items reach the index through its own discovery; the tools only read.
    return kHXStatusNotSupported;
}

HXQtPath HXExploreToolsForFilterImpl::makePath(const QString& inID) const
{
    return mCore ? mCore->pathForItem(inID) : HXQtPath();
}

bool HXExploreToolsForFilterImpl::isLocal(const HXQtPath& inPath) const
{
    return !inPath.isEmpty() && QDir::isAbsolutePath(inPath.path());
}

QString HXExploreToolsForFilterImpl::keyForGuid(const QString& inGuid) const
{
    // Guids that differ only in case share one key: "AB1F" and "ab1f" both give "ab1f".
    return inGuid.toLower();
}

int HXExploreToolsForFilterImpl::getSettingsFlags(const QString& inPhotoPath, int& outFlags)
{
    Q_UNUSED(inPhotoPath);
    outFlags = 0;
    return kHXStatusNotSupported;
}

int HXExploreToolsForFilterImpl::getSettingsCreated(const QString& inPhotoPath, QDateTime& outCreated)
{
    Q_UNUSED(inPhotoPath);
    outCreated = QDateTime();
    return kHXStatusNotSupported;
}

int HXExploreToolsForFilterImpl::getCache() const
{
    return 0;
}
