/*
 * Wraps a QColorSpace in a reference-counted object behind a plain handle, and keeps one atomic
 * flag that tells whether initialisation has succeeded. The flag is only reported; creating a
 * profile does not check it.
 */
#include "HXColorProfile.h"

#include "CBaseCore.h"
#include "HXLog.h"
#include "HXStatus.h"

#include <atomic>

namespace {
std::atomic<bool> sInitialized{false};
}

int HXColorProfileInitialize(HXProductRef inProduct)
{
    // Returns before the flag is touched, so a failed call does not undo an earlier success.
    if (!inProduct) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    sInitialized.store(true);
    return kHXStatusOK;
}

bool HXColorProfileIsInitialized()
{
    return sInitialized.load();
}

struct __HXColorProfile : public CBaseCore {
    explicit __HXColorProfile(const QColorSpace& inSpace) : space(inSpace) {}
    // Const, so threads sharing a profile read it without a lock.
    const QColorSpace space;
};

HXColorProfileRef HXColorProfileCreateStandard(std::uint32_t inCode)
{
    if (inCode == kHXColorProfileSRGB)
        return new __HXColorProfile(QColorSpace(QColorSpace::SRgb));
    return nullptr;
}

void HXColorProfileRetain(HXColorProfileRef inProfile)
{
    if (inProfile)
        inProfile->AddRef();
}

void HXColorProfileRelease(HXColorProfileRef inProfile)
{
    if (inProfile)
        inProfile->Release();
}

QColorSpace HXColorProfileGetColorSpace(HXColorProfileRef inProfile)
{
    return inProfile ? inProfile->space : QColorSpace();
}
