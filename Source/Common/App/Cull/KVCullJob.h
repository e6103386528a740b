#pragma once

#include "HXQtCore/Jobs/IHXBackgroundTaskMgrImplementation.h"

#include <atomic>

// Common base of the cull jobs: the id the background task manager gave the job and a cancel
// flag. Created on the GUI thread by the cull controller, run once on a worker thread.
class KVCullJob : public IHXBackgroundTaskMgrImplementation {
public:
    KVCullJob();
    ~KVCullJob() override;

    // Sets mCanceled; any thread, before or during run. Never cleared.
    void cancel() override;
    bool isCanceled() const { return mCanceled.load(std::memory_order_relaxed); }

    // The id addJob returned; 0 until the controller stores it right after submission.
    // GUI thread only.
    int mJobID = 0;
    // Written by the cancelling thread, read between steps by the worker thread and the job's
    // own tasks; a late read only delays the stop by one step.
    std::atomic<bool> mCanceled{false};
};
