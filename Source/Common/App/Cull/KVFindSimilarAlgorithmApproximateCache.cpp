/*
 * Remembers per photo record the metadata and descriptors of earlier runs, so that a later run can
 * skip the analysis. Every write to an entry passes through entryFor, which pins the record on
 * first use. Unreadable photos are marked in a separate map, so a mark alone never makes a photo
 * count as analysed.
 */
#include "KVFindSimilarAlgorithmApproximateCache.h"

KVFindSimilarAlgorithmApproximateCache::~KVFindSimilarAlgorithmApproximateCache() = default;

bool KVFindSimilarAlgorithmApproximateCache::isAnalysed(KVPhotoInfo* inPhoto) const
{
    const Entry* entry = find(inPhoto);
    return entry && entry->analysed;
}

const KVFindSimilarAlgorithmApproximateCache::Entry* KVFindSimilarAlgorithmApproximateCache::find(KVPhotoInfo* inPhoto) const
{
    const auto it = mEntries.find(inPhoto);
    return it == mEntries.end() ? nullptr : &it->second;
}

KVFindSimilarAlgorithmApproximateCache::Entry& KVFindSimilarAlgorithmApproximateCache::entryFor(KVPhotoInfo* inPhoto)
{
    Entry& entry = mEntries[inPhoto];
    // Only a new entry has no photo yet; later calls take no second reference.
    if (!entry.photo)
        entry.photo = HXRef<KVPhotoInfo>::retain(inPhoto);
    return entry;
}

void KVFindSimilarAlgorithmApproximateCache::setMetadata(KVPhotoInfo* inPhoto)
{
    Entry& entry = entryFor(inPhoto);
    entry.captureDate = inPhoto->capture_date;
    entry.dimensions = inPhoto->dimensions;
    entry.gpsText = inPhoto->gpsText;
}

void KVFindSimilarAlgorithmApproximateCache::setAnalysis(KVPhotoInfo* inPhoto, const cv::Mat& inDescriptors)
{
    setMetadata(inPhoto);
    Entry& entry = mEntries[inPhoto];
    // Set even for an empty matrix: a photo without keypoints is finished, not pending.
    entry.analysed = true;
    entry.descriptors = inDescriptors;
    mUnreadable.erase(inPhoto);
}

void KVFindSimilarAlgorithmApproximateCache::setUnreadable(KVPhotoInfo* inPhoto)
{
    HXRef<KVPhotoInfo>& mark = mUnreadable[inPhoto];
    if (!mark)
        mark = HXRef<KVPhotoInfo>::retain(inPhoto);
}

bool KVFindSimilarAlgorithmApproximateCache::isUnreadable(KVPhotoInfo* inPhoto) const
{
    return mUnreadable.count(inPhoto) != 0;
}
