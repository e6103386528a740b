#include "KVCullAnalysis.h"

KVCullAnalysis::KVCullAnalysis(const KVCullAnalysis& inOther)
    : CBaseCore(inOther),
      mResults(inOther.mResults),
      mPhotos(inOther.mPhotos),
      mTimeBetweenPhotos(inOther.mTimeBetweenPhotos),
      mVisualSimilarity(inOther.mVisualSimilarity),
      mAnalyzePath(inOther.mAnalyzePath),
      mGroupIndex(inOther.mGroupIndex),
      mDupesCount(inOther.mDupesCount),
      mRecurse(inOther.mRecurse),
      mBlurryPhotos(inOther.mBlurryPhotos),
      mEyesClosed(inOther.mEyesClosed)
{
}

KVCullAnalysis& KVCullAnalysis::operator=(const KVCullAnalysis& inOther)
{
    if (this == &inOther)
        return *this;
    mResults = inOther.mResults;
    mPhotos = inOther.mPhotos;
    mTimeBetweenPhotos = inOther.mTimeBetweenPhotos;
    mVisualSimilarity = inOther.mVisualSimilarity;
    mAnalyzePath = inOther.mAnalyzePath;
    mGroupIndex = inOther.mGroupIndex;
    mDupesCount = inOther.mDupesCount;
    mRecurse = inOther.mRecurse;
    mGroups.clear();
    mBlurryPhotos = inOther.mBlurryPhotos;
    mEyesClosed = inOther.mEyesClosed;
    return *this;
}

void KVCullAnalysis::setResults(const HXRef<KVFindSimilarResults>& inResults)
{
    mResults = inResults;
    mGroups.clear();
    mDupesCount = 0;
    if (!mResults)
        return;
    for (KVFindSimilarResultsGroup* group : mResults->groups()) {
        mGroups.append(group);
        mDupesCount += int(group->ids.size());
    }
}
