/*
 * The cancel flag shared by cull jobs, which running work polls.
 */
#include "KVCullJob.h"

KVCullJob::KVCullJob() = default;

KVCullJob::~KVCullJob() = default;

void KVCullJob::cancel()
{
    mCanceled.store(true, std::memory_order_relaxed);
}
