#pragma once

#include <QtGlobal>

// Identity of one graphics or machine-learning accelerator: vendor id, device id and the
// number of the device among equal ones. The fourth part is reserved and always 0.
struct HXCoreGraphicsDeviceID {
    qint64 vendorID = 0;
    qint64 deviceID = 0;
    qint64 number = 0;
    qint64 reserved = 0;

    bool operator==(const HXCoreGraphicsDeviceID& inOther) const
    {
        return vendorID == inOther.vendorID && deviceID == inOther.deviceID && number == inOther.number
               && reserved == inOther.reserved;
    }
    bool operator!=(const HXCoreGraphicsDeviceID& inOther) const { return !(*this == inOther); }
};
