#include "HXColorProfile.h"

#include "HXLog.h"
#include "HXStatus.h"

#include <atomic>

namespace {
std::atomic<bool> sInitialized{false};
}

int HXColorProfileInitialize(HXProductRef inProduct)
{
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
