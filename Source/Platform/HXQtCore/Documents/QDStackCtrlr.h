#pragma once

class IHXHostConfig;

// The stack documents' model. Registering tells it which host it serves.
class QDStackCtrlr {
public:
    // kHXStatusBadInput for a null host. inHost is borrowed and must outlive the process's
    // use of stack documents (the host configuration is a static object).
    static int registerModel(const IHXHostConfig* inHost);
    static const IHXHostConfig* registeredHost();
};
