#pragma once

// The process's Vulkan instance. Vulkan does not exist on this platform: the calls succeed and
// do nothing, so start-up and shut-down read the same everywhere.
class HXVKInstance {
public:
    static HXVKInstance* sharedInstance();   // borrowed
    int initialize();
    int shutdown();
    bool isInitialized() const { return mInitialized; }

private:
    HXVKInstance() = default;
    bool mInitialized = false;
};
