/*
 * Keeps a flag that initialize sets and shutdown clears, on an instance made at first use.
 */
#include "HXVKInstance.h"

#include "HXCore/HXStatus.h"

HXVKInstance* HXVKInstance::sharedInstance()
{
    static HXVKInstance* sInstance = new HXVKInstance;
    return sInstance;
}

int HXVKInstance::initialize()
{
    mInitialized = true;
    return kHXStatusOK;
}

int HXVKInstance::shutdown()
{
    mInitialized = false;
    return kHXStatusOK;
}
