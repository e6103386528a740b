/*
 * Stores an item's ID and path, and provides a scoped locker for the item's mutex. The item must
 * outlive its locker; a null item locks nothing.
 */
#include "HXExploreBaseItem.h"

HXExploreBaseItem::HXExploreBaseItem(const QString& inID, const HXQtPath& inPath) : mID(inID), mPath(inPath)
{
}

HXExploreBaseItem::~HXExploreBaseItem() = default;

HXExploreItemLocker::HXExploreItemLocker(const HXExploreBaseItem* inItem) : mItem(inItem)
{
    if (mItem)
        mItem->mMutex.lock();
}

HXExploreItemLocker::~HXExploreItemLocker()
{
    if (mItem)
        mItem->mMutex.unlock();
}
