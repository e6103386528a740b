#pragma once

#include "HXCore/HXProgress.h"

#include <QRunnable>

#include <atomic>
#include <vector>

class KVFindSimilarAlgorithmApproximateCache;
class KVPhotoInfo;

// Loads the analysis image and computes the ORB descriptors of up to ten photos, writing them
// into the cache under its mutex; a photo whose image or descriptors cannot be had is marked
// unreadable there. Not auto-deleted: the keypoint stage deletes it after the wait.
class ComputeKeypointsTask : public QRunnable {
public:
    ComputeKeypointsTask(HXProgressRef inProgress, int inOrbFeatures, KVFindSimilarAlgorithmApproximateCache* inCache,
                         std::atomic<int>* inCounter);
    ~ComputeKeypointsTask() override;

    void run() override;

    // Borrowed records; the run holds references on them.
    std::vector<KVPhotoInfo*> photos;

private:
    HXProgressRef mProgress;
    int mOrbFeatures;
    KVFindSimilarAlgorithmApproximateCache* mCache;
    std::atomic<int>* mCounter;   // shared by the tasks of the stage
};
