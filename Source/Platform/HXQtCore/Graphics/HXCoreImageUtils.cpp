#include "HXCoreImageUtils.h"

#include <atomic>

namespace {
std::atomic<int> sVRAMMegabytes{0};
}

void HXCoreImageUtils::setPhysicalVRAMInMegabytes(int inMegabytes)
{
    sVRAMMegabytes.store(inMegabytes);
}

int HXCoreImageUtils::physicalVRAMInMegabytes()
{
    return sVRAMMegabytes.load();
}
