#pragma once

#include "HXCore/CBaseCore.h"
#include "HXCore/HXProgress.h"

// The progress handles of one background job. The manager makes one context per job, hands it
// to the job before the job can run and cancels both handles when the job is cancelled, so
// work that only polls a handle (or only sees 1007 from a library call) still stops.
class HXBackgroundTaskContext : public CBaseCore {
public:
    HXBackgroundTaskContext();
    ~HXBackgroundTaskContext() override;

    // The handle for library calls that take one (face detection, image cache, document
    // loading). Borrowed: valid while the context lives; retain it to keep it longer.
    virtual HXProgressRef progress() const;
    // The handle the job reports its stages on (HXProgressDoProgressBeginStage with stage 0,
    // HXProgressDoProgressUpdateStage, HXProgressDoProgressEndStage, HXProgressGetCancel).
    // Borrowed like progress(); the manager observes it for the progress display.
    virtual HXProgressRef stageProgress() const;

    // Marks both handles cancelled; any thread, any number of times. isCancelled is true once
    // either handle is cancelled.
    void cancel();
    bool isCancelled() const;

private:
    HXRef<HXProgress> mProgress;
    HXRef<HXProgress> mStageProgress;
};
