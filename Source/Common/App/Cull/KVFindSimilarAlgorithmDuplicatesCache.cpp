/*
 * Keeps the metadata of photo records under their addresses. setMetadata creates or refreshes an
 * entry, and find only reads.
 */
#include "KVFindSimilarAlgorithmDuplicatesCache.h"

KVFindSimilarAlgorithmDuplicatesCache::~KVFindSimilarAlgorithmDuplicatesCache() = default;

const KVFindSimilarAlgorithmDuplicatesCache::Entry* KVFindSimilarAlgorithmDuplicatesCache::find(KVPhotoInfo* inPhoto) const
{
    const auto it = mEntries.find(inPhoto);
    return it == mEntries.end() ? nullptr : &it->second;
}

void KVFindSimilarAlgorithmDuplicatesCache::setMetadata(KVPhotoInfo* inPhoto)
{
    Entry& entry = mEntries[inPhoto];
    // Only a new entry takes the reference, which keeps its address from passing to another
    // record.
    if (!entry.photo)
        entry.photo = HXRef<KVPhotoInfo>::retain(inPhoto);
    entry.captureDate = inPhoto->capture_date;
    entry.dimensions = inPhoto->dimensions;
    entry.gpsText = inPhoto->gpsText;
}
