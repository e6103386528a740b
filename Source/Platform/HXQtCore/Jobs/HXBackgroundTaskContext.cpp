/*
 * Creates two separate progress handles, owns them for the context's lifetime, lends them out as
 * borrowed pointers and cancels them together.
 */
#include "HXBackgroundTaskContext.h"

HXBackgroundTaskContext::HXBackgroundTaskContext()
    : mProgress(HXRef<HXProgress>::adopt(HXProgressCreate()))
    , mStageProgress(HXRef<HXProgress>::adopt(HXProgressCreate()))
{
}

HXBackgroundTaskContext::~HXBackgroundTaskContext() = default;

HXProgressRef HXBackgroundTaskContext::progress() const
{
    return mProgress.get();
}

HXProgressRef HXBackgroundTaskContext::stageProgress() const
{
    return mStageProgress.get();
}

void HXBackgroundTaskContext::cancel()
{
    mProgress->cancel();
    mStageProgress->cancel();
}

bool HXBackgroundTaskContext::isCancelled() const
{
    // Either handle suffices, so this is already true between the two calls in cancel().
    return mProgress->isCancelled() || mStageProgress->isCancelled();
}
