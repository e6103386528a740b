/*
 * Turns a capability number into a virtual call through a table of member-function pointers.
 */
#include "IHXHostConfig.h"

bool IHXHostConfig::capability(int inIndex) const
{
    using Query = bool (IHXHostConfig::*)() const;
#define HX_CAPABILITY_ENTRY(n) &IHXHostConfig::capability##n,
    static const Query kQueries[kCapabilityCount] = {HX_HOST_CAPABILITIES(HX_CAPABILITY_ENTRY)};
#undef HX_CAPABILITY_ENTRY
    if (inIndex < 1 || inIndex > kCapabilityCount)
        return false;
    // Query 1 sits in entry 0, so 112 reads entry 111.
    return (this->*kQueries[inIndex - 1])();
}
