/*
 * Decides which photos of a folder belong together by testing pairs of them. For its range, run()
 * hands the sweep a callback to comparePair(), which applies the cheap metadata tests first and
 * matches descriptors only for pairs that survive them. Pairs that pass are united in the task's
 * own mComponents, so tasks share only the read-only photo list, the sweep, the progress and the
 * atomic step counter. The results and status() are meant to be read once run() has ended.
 */
#include "CompareKeypointsTask.h"

#include "KVFindSimilarPairSweep.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "Common/App/PluginAPI/KVPhotoInfo.h"

#include <cfloat>
#include <cmath>

namespace {

bool dateDifferenceExceeds(qint64 inA, qint64 inB, qint64 inLimit)
{
    // Cast to unsigned, a negative limit would become a huge one and let nearly every pair
    // through, so it is answered first.
    if (inLimit < 0)
        return true;
    // Subtracting as unsigned, larger minus smaller, cannot overflow even for dates at opposite
    // ends of the qint64 range. Dates 100 and 160 differ by 60, which a limit of 60 still accepts.
    const quint64 difference = inA > inB ? quint64(inA) - quint64(inB) : quint64(inB) - quint64(inA);
    return difference > quint64(inLimit);
}

} // namespace

CompareKeypointsTask::CompareKeypointsTask(const KVFindSimilarParams& inParams, const Stage& inStage, int inBegin,
                                           int inEnd)
    : mParams(inParams), mStage(inStage), mBegin(inBegin), mEnd(inEnd)
{
    // The thread pool would otherwise delete the task after run(), before its sets and status
    // could be collected.
    setAutoDelete(false);
}

CompareKeypointsTask::~CompareKeypointsTask() = default;

int CompareKeypointsTask::metadataCriteria(const KVFindSimilarParams& inParams, qint64 inWindow, const Photo& inA,
                                           const Photo& inB)
{
    if (inParams.dimensionMode == 1) {
        if (inA.size != inB.size)
            return -1;
    } else if (inParams.dimensionMode == 2) {
        const float a = float(inA.size.width()) / float(inA.size.height());
        const float b = float(inB.size.width()) / float(inB.size.height());
        // Written as a negated acceptance so that NaN fails: a 0 x 0 size gives 0/0 and matches
        // nothing. 4000 x 3000 and 2000 x 1500 both give 1.3333 and pass, while 3000 x 4000 gives
        // 0.75 and fails.
        if (!(b + FLT_EPSILON > a && a > b - FLT_EPSILON))
            return -1;
    }
    int criteria = 0;
    if (inParams.timeBetweenPhotos >= 1) {
        // A date of 0 counts as unknown and fails the pair, otherwise two undated photos would
        // look simultaneous.
        if (inA.date == 0 || inB.date == 0 || dateDifferenceExceeds(inA.date, inB.date, inWindow))
            return -1;
        criteria = 1;
    }
    if (inParams.gpsDistance >= 1) {
        if (inA.gpsText.isEmpty() || inB.gpsText.isEmpty() || !inA.gpsParsed || !inB.gpsParsed)
            return -1;
        ++criteria;
        // Great-circle distance by the haversine formula. Two photos 0.001 degrees of latitude
        // apart are about 111 m from each other, so a gpsDistance of 100 rejects them and 150
        // accepts them.
        const double toRadians = 0.017453292519943295;
        const double phiA = inA.latitude * toRadians;
        const double phiB = inB.latitude * toRadians;
        const double lambdaA = inA.longitude * toRadians;
        const double lambdaB = inB.longitude * toRadians;
        const double sinPhi = std::sin((phiA - phiB) / 2.0);
        const double sinLambda = std::sin((lambdaA - lambdaB) / 2.0);
        const double h = sinPhi * sinPhi + std::cos(phiA) * std::cos(phiB) * sinLambda * sinLambda;
        const double distance = 2.0 * std::asin(std::sqrt(h)) * 6371.0 * 1000.0;   // metres
        if (std::abs(double(inParams.gpsDistance)) < distance)
            return -1;
    }
    return criteria;
}

bool CompareKeypointsTask::comparePair(int inA, int inB)
{
    const Photo& a = (*mStage.photos)[size_t(inA)];
    const Photo& b = (*mStage.photos)[size_t(inB)];
    int criteria = metadataCriteria(mParams, mStage.window, a, b);
    // The other order is tried only when the first fails; one passing order is enough.
    if (criteria < 0)
        criteria = metadataCriteria(mParams, mStage.window, b, a);
    if (criteria < 0)
        return false;

    if (mParams.visualSimilarity >= 1) {
        ++criteria;
        // Similarity 1 needs a score of 2, similarity 4 a score of 5, and each photo must have at
        // least that many descriptor rows.
        const int needed = mParams.visualSimilarity + 1;
        if (a.descriptors.rows() < 2 || b.descriptors.rows() < 2 || a.descriptors.rows() < needed
            || b.descriptors.rows() < needed)
            return false;
        int score = 0;
        const int status = KVFindSimilarMatchKernel::score(mStage.kernel, a.descriptors, b.descriptors, &score);
        if (status != kHXStatusOK) {
            HXLog(QStringLiteral("opencv::knnmatch error: descriptors of %1 and %2 cannot be matched.")
                      .arg(a.photo->logName, b.photo->logName));
            // Only this pair is rejected. A later success does not clear the status, so a failure
            // stays visible after the run.
            mStatus = status;
            return false;
        }
        if (mParams.logLevel > 1)
            HXLog(QStringLiteral("Sortwell: %1 and %2 score: %3").arg(a.photo->logName, b.photo->logName).arg(score));
        if (score < needed)
            return false;
    }
    if (mParams.logLevel > 1)
        HXLog(QStringLiteral("Grouping %1 and %2").arg(a.photo->logName, b.photo->logName));
    // Equal dimensions add nothing to the count, so with only the dimension test switched on no
    // pair is united.
    return criteria > 0;
}

void CompareKeypointsTask::run()
{
    // Sized for the whole list, not the range, because a partner's position may lie outside mBegin
    // to mEnd.
    mComponents = KVFindSimilarUnionFind(int(mStage.photos->size()));
    mStage.sweep->unitePassingPairs(mBegin, mEnd, mComponents, [this](int inA, int inB) { return comparePair(inA, inB); },
                                    1000, mStage.progress, *mStage.counter, mStage.stepsPerPhoto);
}
