/*
 * Finds groups of similar photos in one folder and grades the photos accordingly. The work runs in
 * a fixed order, each step feeding the next: obtain the photo set, run the algorithm picked by the
 * kind in the parameters, note the photos it could not read, then send the grades. The first
 * failure ends the run and stays in mStatus. Results are stored before grading begins, so
 * createAnalysis can still build an analysis when only the send failed.
 */
#include "KVCullJobAnalyze.h"

#include "KVCullGradeWriter.h"
#include "KVFindSimilarAlgorithmApproximateCache.h"
#include "KVFindSimilarApproximateAlgorithm.h"
#include "KVFindSimilarDuplicatesAlgorithm.h"

#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/PluginAPI/KVWhichPhotosDesc.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"

#include <QSet>

KVCullJobAnalyze::KVCullJobAnalyze() = default;

KVCullJobAnalyze::~KVCullJobAnalyze() = default;

KVFindSimilarParams KVCullJobAnalyze::analyzeParams(int inVisualSimilarity, int inTimeBetweenPhotos)
{
    KVFindSimilarParams params;
    params.logLevel = 0;
    params.visualSimilarity = inVisualSimilarity;
    params.timeBetweenPhotos = inTimeBetweenPhotos;
    params.gpsDistance = 0;
    // Selects the approximate algorithm in run's switch.
    params.kind = 2;
    params.dimensionMode = 1;
    params.source = 1;
    params.reservedInt1 = 4;
    params.threadCount = HXProcessGetNumProcessors();
    params.orbFeatures = 16;
    return params;
}

int KVCullJobAnalyze::run()
{
    // A photo set handed over is used as it stands: neither the path nor mRecurse is consulted for
    // it, and Lightroom is not asked for the photos again.
    if (!mPhotos) {
        KVWhichPhotosDesc desc;
        desc.which_photos = KVWhichPhotosDesc::kFolder;
        desc.path = mAnalyzePath.path();
        desc.recurse = mRecurse;
        mPhotos = HXRef<KVPhotosResult>::make();
        if (!mPluginAPI) {
            mStatus = kHXStatusServiceNotRunning;
            HX_LOG_STATUS(mStatus);
            return mStatus;
        }
        mStatus = mPluginAPI->getLooks(desc, QStringList(), mPhotos.get());
        if (mStatus != kHXStatusOK) {
            HX_LOG_STATUS(mStatus);
            return mStatus;
        }
    }
    mParams.photos = mPhotos;

    switch (mParams.kind) {
    case 1:
        mAlgorithm = HXRef<KVFindSimilarAlgorithm>::adopt(new KVFindSimilarDuplicatesAlgorithm);
        break;
    case 2:
    case 3:
    case 4:
        mAlgorithm = HXRef<KVFindSimilarAlgorithm>::adopt(new KVFindSimilarApproximateAlgorithm);
        break;
    default:
        HXLog(HXLogLevel::Error, QStringLiteral("KVCullJobAnalyze: no find-similar algorithm of kind %1").arg(mParams.kind));
        mStatus = kHXStatusBadInput;
        HX_LOG_STATUS(mStatus);
        return mStatus;
    }

    KVFindSimilarResults* results = nullptr;
    // The algorithm may replace the cache through the pointer, so ownership is given up for the
    // call. Both cache and results are adopted again before the status is looked at; returning
    // earlier would leak them on a failure.
    KVFindSimilarAlgorithmCache* cache = mCache.detach();
    mStatus = mAlgorithm->run(mParams, taskContext ? taskContext->stageProgress() : nullptr, &results, &cache);
    mCache = HXRef<KVFindSimilarAlgorithmCache>::adopt(cache);
    HXRef<KVFindSimilarResults> found = HXRef<KVFindSimilarResults>::adopt(results);
    if (mStatus != kHXStatusOK) {
        HX_LOG_STATUS(mStatus);
        return mStatus;
    }
    mResults = found;
    collectUnreadable();

    mStatus = writeGrades();
    if (mStatus != kHXStatusOK)
        HX_LOG_STATUS(mStatus);
    return mStatus;
}

void KVCullJobAnalyze::collectUnreadable()
{
    mUnreadable.clear();
    // Only a run that compares the photos' looks reads their pixels; a mark left by an earlier
    // run does not count for one that did not look.
    auto* cache = dynamic_cast<KVFindSimilarAlgorithmApproximateCache*>(mCache.get());
    // The cast also gives null when there is no cache or it is of another kind; mUnreadable then
    // stays empty and every photo is graded.
    if (!cache || mParams.visualSimilarity < 1)
        return;
    QMutexLocker lock(&cache->mutex);
    for (const QString& id : mPhotos->ids()) {
        KVPhotoInfo* photo = mPhotos->photoInfo(id);
        if (!photo || !cache->isUnreadable(photo))
            continue;
        mUnreadable.insert(id);
        HXLog(HXLogLevel::Warning,
              QStringLiteral("KVCullJobAnalyze: %1 could not be read; it is in no group and keeps its grades")
                  .arg(photo->path.path()));
    }
}

int KVCullJobAnalyze::writeGrades()
{
    // Every photo that could be read gets the select grade, every grouped photo the dupes grade
    // instead, whatever it had; the values are worked out on copies and reach the shared
    // records only once Lightroom has taken them.
    QSet<QString> grouped;
    for (const KVFindSimilarResultsGroup* group : mResults->groups()) {
        for (const QString& id : group->ids)
            grouped.insert(id);
    }
    HXRef<KVPhotosResult> graded;
    QStringList gradedIds;
    for (const QString& id : mPhotos->ids()) {
        if (mUnreadable.count(id) == 0)
            gradedIds.append(id);
    }
    {
        // Held only while the records are copied. It must be released before send, which takes the
        // same mutex to update the shared records.
        QMutexLocker lock(&mPhotos->gradeMutex());
        graded = HXRef<KVPhotosResult>::adopt(mPhotos->createSubset(gradedIds));
    }
    // With photos A, B, C and D, one group of B and C, and D unreadable, the copies hold A, B and
    // C: A gets the select grade, B and C the dupes grade, and D is not sent.
    for (const QString& id : graded->ids()) {
        const int grade = grouped.contains(id) ? KVCullGradeSettings::kDupes : KVCullGradeSettings::kSelect;
        KVCullGradeWriter::apply(mGradeSettings[grade], *graded->photoInfo(id));
    }
    // A failed send returns here, leaving mGradesWritten false for createAnalysis to pass on.
    HX_CHECK(KVCullGradeWriter::send(mPluginAPI, *mPhotos, *graded));
    mGradesWritten = true;
    return kHXStatusOK;
}

int KVCullJobAnalyze::createAnalysis(KVCullAnalysis** outAnalysis)
{
    *outAnalysis = nullptr;
    if (!mResults || !mPhotos) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    auto* analysis = new KVCullAnalysis;
    analysis->mPhotos = mPhotos;
    analysis->setResults(mResults);
    analysis->mVisualSimilarity = mParams.visualSimilarity;
    analysis->mTimeBetweenPhotos = mParams.timeBetweenPhotos;
    analysis->mAnalyzePath = mAnalyzePath;
    analysis->mRecurse = mRecurse;
    // Stepping starts from the first group: with three groups, nextGroup goes to index 1 and
    // previousGroup wraps to 2.
    analysis->mGroupIndex = 0;
    analysis->mGradesWritten = mGradesWritten;
    analysis->mUnreadablePhotos = mUnreadable;
    *outAnalysis = analysis;
    return kHXStatusOK;
}
