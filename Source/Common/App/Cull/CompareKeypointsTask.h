#pragma once

#include "KVFindSimilarMatchKernel.h"
#include "KVFindSimilarParams.h"
#include "KVFindSimilarUnionFind.h"
#include "HXCore/HXProgress.h"

#include <QRunnable>
#include <QSize>
#include <QString>

#include <atomic>
#include <vector>

class KVFindSimilarPairSweep;

// Compares the pairs of a range of photos of the comparison stage: each photo of the range
// against the partners the sweep gives it, each unordered pair once. Passing pairs are united
// in the task's own disjoint sets, which the stage merges after the wait. Not auto-deleted.
class CompareKeypointsTask : public QRunnable {
public:
    // What the comparison reads of one photo; built before the tasks start, read-only after.
    struct Photo {
        KVPhotoInfo* photo = nullptr;   // borrowed
        qint64 date = 0;
        QSize size{0, 0};
        QString gpsText;
        bool gpsParsed = false;
        double latitude = 0.0;          // degrees
        double longitude = 0.0;
        KVFindSimilarMatchKernel::DescriptorSet descriptors;   // only with the visual test
    };

    struct Stage {
        const std::vector<Photo>* photos = nullptr;
        const KVFindSimilarPairSweep* sweep = nullptr;
        HXProgressRef progress = nullptr;
        std::atomic<qint64>* counter = nullptr;   // steps of the n x n stage done
        qint64 stepsPerPhoto = 0;                 // n: one row of the n x n count
        qint64 window = 0;                        // allowed capture-date difference
        KVFindSimilarMatchKernel::Kernel kernel = KVFindSimilarMatchKernel::Kernel::Portable;
    };

    CompareKeypointsTask(const KVFindSimilarParams& inParams, const Stage& inStage, int inBegin, int inEnd);
    ~CompareKeypointsTask() override;

    void run() override;
    // Whether the photos at positions inA and inB of the run's list pass every test; logs
    // matching failures and leaves 1001 in status().
    bool comparePair(int inA, int inB);

    KVFindSimilarUnionFind& components() { return mComponents; }
    int status() const { return mStatus; }

    // The tests of one ordered pair that need no descriptors: the criteria count, or -1 when
    // the pair fails. The comparison takes the union of both orders.
    static int metadataCriteria(const KVFindSimilarParams& inParams, qint64 inWindow, const Photo& inA, const Photo& inB);

private:
    KVFindSimilarParams mParams;
    Stage mStage;
    int mBegin;
    int mEnd;
    int mStatus = 0;
    KVFindSimilarUnionFind mComponents;
};
