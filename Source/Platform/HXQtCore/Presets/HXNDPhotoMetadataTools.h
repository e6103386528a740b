#pragma once

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"

#include <QString>

class HXExploreService;

// How the presets service reaches the photo index: the id of a photo path. Holds a reference
// to the index for its whole life. Any thread.
class HXNDPhotoMetadataTools : public CBaseCore {
public:
    // inService may be null (the tools then know no photo); the tools take their own reference.
    explicit HXNDPhotoMetadataTools(HXExploreService* inService);
    ~HXNDPhotoMetadataTools() override;
    HXNDPhotoMetadataTools(const HXNDPhotoMetadataTools&) = delete;
    HXNDPhotoMetadataTools& operator=(const HXNDPhotoMetadataTools&) = delete;

    // The index's id of the photo, adding it to the index when it is new.
    int photoIDForPath(const QString& inPath, QString& outID);
    HXExploreService* service() const { return mService; }

private:
    HXExploreService* mService;
};
