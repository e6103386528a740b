#pragma once

#include "HXCoreGraphicsDeviceID.h"

#include <QString>
#include <QVector>

#include <functional>

// One graphics device the machine has.
struct HXCoreGraphicsDeviceInfo {
    HXCoreGraphicsDeviceID mID;
    QString mName;   // the driver's name for it ("amdgpu", "i915"), empty when unknown
};

// The machine's graphics devices, found through the kernel's DRM class (/sys/class/drm); the
// number of a device counts the earlier devices with the same vendor and device id. GUI thread.
class HXCoreGraphicsDeviceManager {
public:
    using DeviceSource = std::function<QVector<HXCoreGraphicsDeviceInfo>()>;

    static HXCoreGraphicsDeviceManager* sharedInstance();   // borrowed

    int initialize();
    bool isInitialized() const { return mInitialized; }
    // Always 0 on this platform: a machine without devices gives an empty list.
    int enumerateDevices(QVector<HXCoreGraphicsDeviceInfo>& outDevices);
    int enumerateCallCount() const { return mEnumerateCount; }

    // Replaces the system's list (tests); an empty function restores it.
    void setDeviceSource(DeviceSource inSource);

    static QVector<HXCoreGraphicsDeviceInfo> systemDevices();

private:
    HXCoreGraphicsDeviceManager() = default;

    DeviceSource mSource;
    bool mInitialized = false;
    int mEnumerateCount = 0;
};
