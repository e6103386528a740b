#pragma once

#include "KVFindSimilarParams.h"
#include "KVFindSimilarUnionFind.h"
#include "HXCore/HXProgress.h"

#include <QRunnable>
#include <QSize>
#include <QString>

#include <atomic>
#include <regex>
#include <string>
#include <vector>

class KVFindSimilarPairSweep;

// Compares the pairs of a range of photos of the duplicates comparison stage, each unordered
// pair once, and unites the passing ones in its own disjoint sets. Not auto-deleted.
class DuplicatesTask : public QRunnable {
public:
    struct Photo {
        KVPhotoInfo* photo = nullptr;   // borrowed
        qint64 date = 0;
        QSize size{0, 0};
    };

    struct Stage {
        const std::vector<Photo>* photos = nullptr;
        const KVFindSimilarPairSweep* sweep = nullptr;
        HXProgressRef progress = nullptr;
        std::atomic<qint64>* counter = nullptr;
        qint64 stepsPerPhoto = 0;
    };

    DuplicatesTask(const KVFindSimilarParams& inParams, const Stage& inStage, int inBegin, int inEnd);
    ~DuplicatesTask() override;

    void run() override;
    // Whether the photos at positions inA and inB of the run's list are duplicates (either order).
    bool comparePair(int inA, int inB);

    KVFindSimilarUnionFind& components() { return mComponents; }

private:
    KVFindSimilarParams mParams;
    Stage mStage;
    int mBegin;
    int mEnd;
    KVFindSimilarUnionFind mComponents;
};
