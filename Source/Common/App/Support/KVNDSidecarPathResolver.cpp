/*
 * Allows sidecar files but leaves their placement to the caller: the three path questions get the
 * same refusal, whatever the paths.
 */
#include "KVNDSidecarPathResolver.h"

#include "HXCore/HXStatus.h"

KVNDSidecarPathResolver::KVNDSidecarPathResolver() = default;

KVNDSidecarPathResolver::~KVNDSidecarPathResolver() = default;

bool KVNDSidecarPathResolver::sidecarsEnabled() const
{
    return true;
}

// The output path is left as the caller passed it, so it holds no answer and the status must be
// tested before it is used.
int KVNDSidecarPathResolver::sidecarPathForPhoto(const HXQtPath& inPhoto, HXQtPath& outSidecar) const
{
    Q_UNUSED(inPhoto);
    Q_UNUSED(outSidecar);
    return kHXStatusNotSupported;
}

int KVNDSidecarPathResolver::photoPathForSidecar(const HXQtPath& inSidecar, HXQtPath& outPhoto) const
{
    Q_UNUSED(inSidecar);
    Q_UNUSED(outPhoto);
    return kHXStatusNotSupported;
}

int KVNDSidecarPathResolver::relocatedSidecarPath(const HXQtPath& inOldPhoto, const HXQtPath& inNewPhoto,
                                                  HXQtPath& outSidecar) const
{
    Q_UNUSED(inOldPhoto);
    Q_UNUSED(inNewPhoto);
    Q_UNUSED(outSidecar);
    return kHXStatusNotSupported;
}
