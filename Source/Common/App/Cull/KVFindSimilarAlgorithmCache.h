#pragma once

#include "HXCore/CBaseCore.h"

// Common type of the per-photo caches of the find-similar algorithms, so that one slot can
// hold either and a run can tell them apart by dynamic type.
class KVFindSimilarAlgorithmCache : public CBaseCore {
public:
    KVFindSimilarAlgorithmCache() = default;
    ~KVFindSimilarAlgorithmCache() override;
};
