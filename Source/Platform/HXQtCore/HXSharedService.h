#pragma once

#include "HXCore/CBaseCore.h"

#include <atomic>

// The life cycle the process-wide services share: one object per process that holds its first
// reference until the process ends, and that counts as existing for sharedInstance only from a
// successful start to its shutdown. T derives from HXSharedService<T> and befriends it (its
// constructor and destructor stay private).
template <class T>
class HXSharedService : public CBaseCore {
public:
    // The object itself, running or not (start-up and tests).
    static T* instance()
    {
        static T* sInstance = new T;
        return sInstance;
    }
    // Borrowed; null while the service is not running.
    static T* sharedInstance()
    {
        T* service = instance();
        return service->isRunning() ? service : nullptr;
    }
    // One reference the caller releases; null while the service is not running.
    static T* sharedInstanceAddRef()
    {
        T* service = sharedInstance();
        if (service)
            service->AddRef();
        return service;
    }
    bool isRunning() const { return mRunning.load(); }

protected:
    HXSharedService() = default;
    ~HXSharedService() override = default;
    void setRunning(bool inRunning) { mRunning.store(inRunning); }
    // The old state, for a shutdown that does its work only once.
    bool exchangeRunning(bool inRunning) { return mRunning.exchange(inRunning); }

private:
    std::atomic<bool> mRunning{false};
};
