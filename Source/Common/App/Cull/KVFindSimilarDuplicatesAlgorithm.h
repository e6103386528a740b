#pragma once

#include "KVFindSimilarAlgorithm.h"
#include "KVFindSimilarAlgorithmDuplicatesCache.h"

// The exact find-similar algorithm: groups photos of agreeing dimensions, taken at most
// timeScale capture-date units apart (or without a date), whose file names match under the
// rule that visualSimilarity selects. Reads no image.
class KVFindSimilarDuplicatesAlgorithm : public KVFindSimilarAlgorithm {
public:
    KVFindSimilarDuplicatesAlgorithm() = default;
    ~KVFindSimilarDuplicatesAlgorithm() override;

    int run(const KVFindSimilarParams& inParams, HXProgressRef inProgress, KVFindSimilarResults** outResults,
            KVFindSimilarAlgorithmCache** ioCache) override;

    // Whether B's base name is a copy, edit, version or numbered sibling of A's (not symmetric).
    static bool similarNames(const KVPhotoInfo* inA, const KVPhotoInfo* inB);
    static bool similarBaseNames(const QString& inA, const QString& inB);
};
