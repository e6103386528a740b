#pragma once

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"

#include <QDateTime>
#include <QString>

// The questions the photo index asks its host while filtering photos. The two settings
// questions are the host's; the others have a default in HXExploreToolsForFilterImpl.
// Reference counted; called from the index's threads.
class IHXExploreToolsForFilter : public CBaseCore {
public:
    virtual bool isVolumeOnline(const HXQtPath& inPath) const = 0;
    virtual int registerItem(const QString& inID, const HXQtPath& inPath) = 0;
    virtual HXQtPath makePath(const QString& inID) const = 0;
    virtual bool isLocal(const HXQtPath& inPath) const = 0;
    virtual QString keyForGuid(const QString& inGuid) const = 0;
    // A word of flags about the photo's non-destructive settings (the host defines the bits).
    virtual int getSettingsFlags(const QString& inPhotoPath, int& outFlags) = 0;
    // When the photo's settings were made; invalid when it has none.
    virtual int getSettingsCreated(const QString& inPhotoPath, QDateTime& outCreated) = 0;
    // The tools' own cache of answers (none by default: 0 entries).
    virtual int getCache() const = 0;
};

// Makes the filter tools; the index keeps one factory reference for its life.
class IHXExploreCore;
class IHXExploreToolsForFilterFactory : public CBaseCore {
public:
    // A new tools object with one reference that the caller owns.
    virtual IHXExploreToolsForFilter* createToolsForFilter(IHXExploreCore* inCore, bool inFlag) = 0;
};
