#include "HXExploreBaseItem.h"

HXExploreBaseItem::HXExploreBaseItem(const QString& inID, const HXQtPath& inPath) : mID(inID), mPath(inPath)
{
}

HXExploreBaseItem::~HXExploreBaseItem() = default;

HXExploreItemLocker::HXExploreItemLocker(const HXExploreBaseItem* inItem) : mItem(inItem)
{
    if (!mItem)
        return;
    // The locker keeps the item alive while it holds the lock, so a caller that releases its
    // own reference inside the scope does not leave the unlock on a deleted item.
    const_cast<HXExploreBaseItem*>(mItem)->AddRef();
    mItem->mMutex.lock();
}

HXExploreItemLocker::~HXExploreItemLocker()
{
    if (!mItem)
        return;
    mItem->mMutex.unlock();
    const_cast<HXExploreBaseItem*>(mItem)->Release();
}
