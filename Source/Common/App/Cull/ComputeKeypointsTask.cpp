/*
 * Prepares photos for comparison on a pool thread: each one's image is loaded, its keypoints are
 * computed into the shared cache, and a failure of either step marks it unreadable. Tasks share
 * the cache, guarded by its mutex, and an atomic counter that drives the progress.
 */
#include "ComputeKeypointsTask.h"

#include "KVFindSimilarAlgorithm.h"
#include "KVFindSimilarApproximateAlgorithm.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QMutexLocker>

ComputeKeypointsTask::ComputeKeypointsTask(HXProgressRef inProgress, int inOrbFeatures,
                                           KVFindSimilarAlgorithmApproximateCache* inCache, std::atomic<int>* inCounter)
    : mProgress(inProgress), mOrbFeatures(inOrbFeatures), mCache(inCache), mCounter(inCounter)
{
    setAutoDelete(false);
}

ComputeKeypointsTask::~ComputeKeypointsTask() = default;

void ComputeKeypointsTask::run()
{
    if (HXProgressGetCancel(mProgress))
        return;
    int count = 0;
    for (size_t i = 0; i < photos.size(); ++i) {
        // True at index 0 and then every thousandth photo, so a short list is checked for
        // cancellation only before its first photo.
        if (i % 1000 == 0 && HXProgressGetCancel(mProgress))
            return;
        KVPhotoInfo* photo = photos[i];
        QImage image;
        int status = KVFindSimilarAlgorithm::loadAnalysisImage(photo, &image);
        if (HXStatusIsFailure(status))
            HX_LOG_STATUS(status);
        if (!image.isNull()) {
            status = KVFindSimilarApproximateAlgorithm::computePhotoKeypoints(photo, image, mOrbFeatures, mCache);
            if (HXStatusIsFailure(status))
                HX_LOG_STATUS(status);
        }
        // Without pixels or keypoints the photo is in no pair; the job leaves its grade alone.
        if (image.isNull() || HXStatusIsFailure(status)) {
            QMutexLocker lock(&mCache->mutex);
            mCache->setUnreadable(photo);
        }
        // fetch_add returns the old value, hence the + 1. Relaxed order suffices because the
        // number serves only progress.
        count = mCounter->fetch_add(1, std::memory_order_relaxed) + 1;
        if (i % 1000 == 0)
            HXProgressDoProgressUpdateStage(mProgress, count);
    }
    // Reports the photos finished since the last report in the loop.
    HXProgressDoProgressUpdateStage(mProgress, count);
}
