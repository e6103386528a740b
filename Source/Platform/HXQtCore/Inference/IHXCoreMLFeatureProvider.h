#pragma once

#include "HXCore/CBaseCore.h"
#include "HXCore/HXProgress.h"
#include "HXCoreMLManifest.h"

#include <QtGlobal>

#include <atomic>

// What the inference service hands a provider for one evaluation: the model the job named and
// the job's tuning values, copied when the job was scheduled.
struct HXCoreMLModelInfo {
    CFStringRef modelID = nullptr;   // interned, borrowed
    HXCoreMLManifest manifest;
    int threadCount = 0;             // threads the evaluation may use; 0: the provider's choice
    int batchSize = 0;               // inputs evaluated together; 0: all at once
    qint64 pixelBudget = 0;          // pixels an input image is reduced to at most; 0: the provider's default
    bool dumpIntermediates = false;  // write intermediate images to the debug dump folder
};

// The inputs and outputs of one model run. A caller creates a provider, sets its inputs, hands
// it to an inference job and reads the outputs only after the job reported status 0. The
// service keeps a reference while the job is queued or running, until its done callback has
// returned, so the caller may drop its own reference right after scheduling.
class IHXCoreMLFeatureProvider : public CBaseCore {
public:
    IHXCoreMLFeatureProvider() = default;
    ~IHXCoreMLFeatureProvider() override = default;

    // The problem the provider answers ("auto-level", ...). A job runs only a model whose
    // manifest serves it; null accepts any model.
    virtual CFStringRef problem() const { return nullptr; }

    // Runs the model on the inputs and fills the outputs. Called on the thread of
    // scheduleJobSync or on a service thread, never twice at once for one provider. Returns 0,
    // kHXStatusCancelled when inProgress (may be null) was cancelled, or a failure status.
    virtual int evaluate(const HXCoreMLModelInfo& inModel, HXProgressRef inProgress) = 0;

    // The service's entry point: refuses a provider that is already being evaluated, a model
    // that does not serve problem() and a cancelled progress, then calls evaluate.
    int run(const HXCoreMLModelInfo& inModel, HXProgressRef inProgress);

private:
    std::atomic<bool> mEvaluating{false};
};
