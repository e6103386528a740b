#pragma once

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"

#include <QMutex>
#include <QString>

// One photo of the photo index: its id and where the file is. Handed out as a copy with one
// reference that the caller releases; hold an HXExploreItemLocker while reading it when
// another thread may also have it.
class HXExploreBaseItem : public CBaseCore {
public:
    HXExploreBaseItem(const QString& inID, const HXQtPath& inPath);
    ~HXExploreBaseItem() override;

    QString id() const { return mID; }
    HXQtPath path() const { return mPath; }

private:
    friend class HXExploreItemLocker;
    QString mID;
    HXQtPath mPath;
    mutable QMutex mMutex;
};

// Holds an item's lock, and a reference to it, for a scope. A null item is accepted and locks
// nothing.
class HXExploreItemLocker {
public:
    explicit HXExploreItemLocker(const HXExploreBaseItem* inItem);
    ~HXExploreItemLocker();
    HXExploreItemLocker(const HXExploreItemLocker&) = delete;
    HXExploreItemLocker& operator=(const HXExploreItemLocker&) = delete;

private:
    const HXExploreBaseItem* mItem;
};
