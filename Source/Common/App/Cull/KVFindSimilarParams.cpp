/*
 * Resolves a photo id against the run's photo set; the output is nulled before either check, so a
 * failed call leaves no old pointer behind.
 */
#include "KVFindSimilarParams.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

int KVFindSimilarParams::photoInfo(const QString& inId, KVPhotoInfo** outPhoto) const
{
    *outPhoto = nullptr;
    if (!photos) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    KVPhotoInfo* photo = photos->photoInfo(inId);
    if (!photo) {
        HX_LOG_STATUS(kHXStatusNotFound);
        return kHXStatusNotFound;
    }
    *outPhoto = photo;
    return kHXStatusOK;
}
