/*
 * Finds duplicates from size, date and file name alone, without reading any picture. run() passes
 * comparePair() to the sweep, which unites the passing pairs in the task's own sets. The tests run
 * from cheap comparisons to name matching, and a pair must pass all of them.
 */
#include "DuplicatesTask.h"

#include "KVFindSimilarDuplicatesAlgorithm.h"
#include "KVFindSimilarPairSweep.h"
#include "HXCore/HXLog.h"
#include "Common/App/PluginAPI/KVPhotoInfo.h"

#include <cfloat>

namespace {

// Mode 1 wants equal sizes, mode 2 nearly equal aspect ratios, and other modes accept any pair. In
// mode 2 a 0x0 size gives NaN, which fails both comparisons.
bool dimensionsPass(int inMode, const QSize& inA, const QSize& inB)
{
    if (inMode == 1)
        return inA == inB;
    if (inMode == 2) {
        const float a = float(inA.width()) / float(inA.height());
        const float b = float(inB.width()) / float(inB.height());
        return b + FLT_EPSILON > a && a > b - FLT_EPSILON;
    }
    return true;
}

} // namespace

DuplicatesTask::DuplicatesTask(const KVFindSimilarParams& inParams, const Stage& inStage, int inBegin, int inEnd)
    : mParams(inParams), mStage(inStage), mBegin(inBegin), mEnd(inEnd)
{
    setAutoDelete(false);
}

DuplicatesTask::~DuplicatesTask() = default;

bool DuplicatesTask::comparePair(int inA, int inB)
{
    const Photo& a = (*mStage.photos)[size_t(inA)];
    const Photo& b = (*mStage.photos)[size_t(inB)];
    // The same record listed at two positions is no duplicate of itself.
    if (a.photo == b.photo)
        return false;
    if (!dimensionsPass(mParams.dimensionMode, a.size, b.size) && !dimensionsPass(mParams.dimensionMode, b.size, a.size))
        return false;
    // A missing date, stored as 0, does not exclude the pair. With a timeScale of 2, dates 100 and
    // 102 pass and 100 and 103 fail; a negative timeScale rejects any pair with both dates.
    if (a.date != 0 && b.date != 0) {
        const quint64 difference = a.date > b.date ? quint64(a.date) - quint64(b.date) : quint64(b.date) - quint64(a.date);
        if (mParams.timeScale < 0 || difference > quint64(mParams.timeScale))
            return false;
    }
    bool match = false;
    // Here visualSimilarity selects the name test; values other than 1 to 3 match nothing.
    switch (mParams.visualSimilarity) {
    case 1:
        match = a.photo->path.fileName() == b.photo->path.fileName();
        break;
    case 2:
        match = a.photo->path.baseName() == b.photo->path.baseName();
        break;
    case 3:
        // Asked in both orders, so the result does not depend on which photo comes first.
        match = KVFindSimilarDuplicatesAlgorithm::similarNames(a.photo, b.photo)
                || KVFindSimilarDuplicatesAlgorithm::similarNames(b.photo, a.photo);
        break;
    default:
        break;
    }
    if (!match)
        return false;
    if (mParams.logLevel > 1)
        HXLog(QStringLiteral("Grouping %1 and %2").arg(a.photo->logName, b.photo->logName));
    return true;
}

void DuplicatesTask::run()
{
    // Covers the full list, because comparePair() and the sets use the same positions.
    mComponents = KVFindSimilarUnionFind(int(mStage.photos->size()));
    mStage.sweep->unitePassingPairs(mBegin, mEnd, mComponents, [this](int inA, int inB) { return comparePair(inA, inB); },
                                    300, mStage.progress, *mStage.counter, mStage.stepsPerPhoto);
}
