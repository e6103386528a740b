#pragma once

#include "HXCore/CBaseCore.h"
#include "HXCore/HXProgress.h"
#include "HXCoreFoundation/HXCoreFoundation.h"
#include "IHXCoreMLFeatureProvider.h"

#include <QtGlobal>

#include <functional>

// One inference request: which model to run on which provider, with an optional progress
// handle and, for scheduleJob, the callback that receives the result. The service copies the
// request when it is scheduled, so one job may be refilled and scheduled again at once (the
// look jobs reuse one job for every photo). A job is filled by one thread at a time.
class HXCoreMLInferenceJob : public CBaseCore {
public:
    // Called once per scheduleJob, on a service thread, with the job's status and its provider.
    using DoneCallback = std::function<void(int inStatus, IHXCoreMLFeatureProvider* inProvider)>;

    HXCoreMLInferenceJob() = default;
    ~HXCoreMLInferenceJob() override;
    HXCoreMLInferenceJob(const HXCoreMLInferenceJob&) = delete;
    HXCoreMLInferenceJob& operator=(const HXCoreMLInferenceJob&) = delete;

    void setModelID(CFStringRef inModelID);
    CFStringRef modelID() const { return mModelID; }   // interned, borrowed

    // The job holds its own reference to the provider and to the progress handle.
    void setProvider(IHXCoreMLFeatureProvider* inProvider);
    IHXCoreMLFeatureProvider* provider() const { return mProvider.get(); }
    void setProgress(HXProgressRef inProgress);
    HXProgressRef progress() const { return mProgress.get(); }

    void setDoneCallback(DoneCallback inCallback) { mDoneCallback = std::move(inCallback); }
    const DoneCallback& doneCallback() const { return mDoneCallback; }

    // Tuning values handed to the provider with the model (HXCoreMLModelInfo), set directly by
    // callers: the thread count and batch size of one evaluation (0: the provider's choice), the
    // pixel budget of an input image (0: the provider's default) and whether to dump
    // intermediate images.
    int mThreadCount = 0;
    int mBatchSize = 0;
    qint64 mPixelBudget = 0;
    bool mDumpIntermediates = false;

private:
    CFStringRef mModelID = nullptr;
    HXRef<IHXCoreMLFeatureProvider> mProvider;
    HXRef<HXProgress> mProgress;
    DoneCallback mDoneCallback;
};
