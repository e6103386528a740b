#include "QDStackCtrlr.h"

#include "HXCore/HXStatus.h"

#include <atomic>

namespace {
std::atomic<const IHXHostConfig*> sHost{nullptr};
}

int QDStackCtrlr::registerModel(const IHXHostConfig* inHost)
{
    if (!inHost)
        return kHXStatusBadInput;
    sHost = inHost;
    return kHXStatusOK;
}

const IHXHostConfig* QDStackCtrlr::registeredHost()
{
    return sHost.load();
}
