#pragma once

#include "HXQtCore/Presets/IHXNDSidecarPathResolver.h"

// Kavora's answer on sidecar files: they may be read, and the presets service's own rule
// places them (every placement question answers kHXStatusNotSupported). No data; made by the
// service manager's parameters and owned by them.
class KVNDSidecarPathResolver : public IHXNDSidecarPathResolver {
public:
    KVNDSidecarPathResolver();
    ~KVNDSidecarPathResolver() override;

    bool sidecarsEnabled() const override;
    int sidecarPathForPhoto(const HXQtPath& inPhoto, HXQtPath& outSidecar) const override;
    int photoPathForSidecar(const HXQtPath& inSidecar, HXQtPath& outPhoto) const override;
    int relocatedSidecarPath(const HXQtPath& inOldPhoto, const HXQtPath& inNewPhoto,
                             HXQtPath& outSidecar) const override;
};
