/*
 * Finds a photo's id by asking the explore service for the item at a path.
 */
#include "HXNDPhotoMetadataTools.h"

#include "HXCore/HXStatus.h"
#include "HXQtCore/Explore/HXExploreBaseItem.h"
#include "HXQtCore/Explore/HXExploreService.h"

HXNDPhotoMetadataTools::HXNDPhotoMetadataTools(HXExploreService* inService) : mService(inService)
{
    if (mService)
        mService->AddRef();
}

HXNDPhotoMetadataTools::~HXNDPhotoMetadataTools()
{
    if (mService)
        mService->Release();
}

int HXNDPhotoMetadataTools::photoIDForPath(const QString& inPath, QString& outID)
{
    outID.clear();
    if (!mService)
        return kHXStatusServiceNotRunning;
    HXExploreBaseItem* item = nullptr;
    bool added = false;
    const int status = mService->discoverPhoto(inPath, &item, added);
    // The item may be null, which leaves outID empty; otherwise its reference is given back once
    // the id has been read.
    if (item) {
        outID = item->id();
        item->Release();
    }
    return status;
}
