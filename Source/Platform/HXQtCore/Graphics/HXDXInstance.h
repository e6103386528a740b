#pragma once

// The process's DirectX instance. DirectX does not exist on this platform: the calls succeed and
// do nothing, so start-up and shut-down read the same everywhere.
class HXDXInstance {
public:
    static HXDXInstance* sharedInstance();   // borrowed
    int initialize();
    int shutdown();
    bool isInitialized() const { return mInitialized; }

private:
    HXDXInstance() = default;
    bool mInitialized = false;
};
