#pragma once

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"

// The host's say in where the presets service keeps a photo's sidecar file. An operation
// answering kHXStatusNotSupported leaves the service's own rule in force (the sidecar beside
// the photo, named after the photo's file name plus ".halvex").
class IHXNDSidecarPathResolver : public CBaseCore {
public:
    // Whether the service may read sidecar files at all.
    virtual bool sidecarsEnabled() const = 0;
    virtual int sidecarPathForPhoto(const HXQtPath& inPhoto, HXQtPath& outSidecar) const = 0;
    virtual int photoPathForSidecar(const HXQtPath& inSidecar, HXQtPath& outPhoto) const = 0;
    // Where the sidecar of a photo that moved from inOldPhoto is now.
    virtual int relocatedSidecarPath(const HXQtPath& inOldPhoto, const HXQtPath& inNewPhoto,
                                     HXQtPath& outSidecar) const = 0;
};
