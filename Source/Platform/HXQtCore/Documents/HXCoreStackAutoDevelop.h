#pragma once

class IHXHostConfig;

// The stack documents' auto-develop model. Registering tells it which host it serves.
class HXCoreStackAutoDevelop {
public:
    // kHXStatusBadInput for a null host; inHost is borrowed (a static object).
    static int registerModel(const IHXHostConfig* inHost);
    static const IHXHostConfig* registeredHost();
};
