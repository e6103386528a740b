/*
 * Keeps a flag that initialize sets and shutdown clears, on an instance made at first use.
 */
#include "HXDXInstance.h"

#include "HXCore/HXStatus.h"

HXDXInstance* HXDXInstance::sharedInstance()
{
    static HXDXInstance* sInstance = new HXDXInstance;
    return sInstance;
}

int HXDXInstance::initialize()
{
    mInitialized = true;
    return kHXStatusOK;
}

int HXDXInstance::shutdown()
{
    mInitialized = false;
    return kHXStatusOK;
}
