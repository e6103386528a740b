#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QString>

// The one-instance-per-user check that process start-up makes before any Qt object exists.
class ISingleInstance {
public:
    virtual ~ISingleInstance() = default;
    // True when another instance of the product runs for this user (the command line has then
    // been offered to it); false when this process now holds the guard, or the check could not
    // be made. inRelease gives the guard up again right after a successful claim.
    virtual bool isAlreadyRunning(CFStringRef inProductKey, const QString& inCommandLine, bool inRelease) = 0;
};
