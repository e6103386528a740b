/*
 * Creates a location only when the path names an existing file at the time of the call.
 */
#include "HXPhotoLocation.h"

#include "HXCore/HXStatus.h"

int HXPhotoLocationFactory::initialize(const HXQtPath& inPath, HXPhotoLocation** outLocation)
{
    *outLocation = nullptr;
    if (inPath.isEmpty() || !inPath.isFile())
        return kHXStatusNotFound;
    *outLocation = new HXPhotoLocation(inPath);
    return kHXStatusOK;
}
