#include "HXCoreStackAutoDevelop.h"

#include "HXCore/HXStatus.h"

#include <atomic>

namespace {
std::atomic<const IHXHostConfig*> sHost{nullptr};
}

int HXCoreStackAutoDevelop::registerModel(const IHXHostConfig* inHost)
{
    if (!inHost)
        return kHXStatusBadInput;
    sHost = inHost;
    return kHXStatusOK;
}

const IHXHostConfig* HXCoreStackAutoDevelop::registeredHost()
{
    return sHost.load();
}
