#pragma once

#include "KVFindSimilarAlgorithmCache.h"
#include "KVFindSimilarParams.h"
#include "KVFindSimilarResults.h"
#include "HXCore/HXProgress.h"

#include <QImage>

#include <vector>

// Base of the find-similar algorithms. A run executes on the Analyze job's worker thread; it
// stores a new result in *outResults (one reference for the caller) and leaves in *ioCache the
// cache it used (one reference for the caller).
class KVFindSimilarAlgorithm : public CBaseCore {
public:
    KVFindSimilarAlgorithm() = default;
    ~KVFindSimilarAlgorithm() override;

    // 0, 1007 when cancelled, or the failure code. On any status other than 0 the result slot
    // holds an empty result or nothing, never a partial one.
    virtual int run(const KVFindSimilarParams& inParams, HXProgressRef inProgress, KVFindSimilarResults** outResults,
                    KVFindSimilarAlgorithmCache** ioCache) = 0;

    // The records of the photo set, in its order, each with a reference of the list. 1025 for a
    // source other than 1, 1006 without a photo set, 1016 for a uuid without a record.
    static int collectPhotoInfos(const KVFindSimilarParams& inParams, std::vector<HXRef<KVPhotoInfo>>* outPhotos);
    // The small image a photo is analysed on: its best embedded preview or a reduced decode,
    // brought to fit 160 by 120 when its width or height exceeds 160. Logs what fails.
    static int loadAnalysisImage(const KVPhotoInfo* inPhoto, QImage* outImage);

    // Above 0 the run writes its summary and timing lines.
    qint32 logLevel = 1;

protected:
    // Replaces a cache of another class in the slot by a new one of class C; returns the
    // cache in the slot (borrowed: the slot holds the reference).
    template <typename C>
    static C* adoptCache(KVFindSimilarAlgorithmCache** ioCache)
    {
        if (*ioCache && !dynamic_cast<C*>(*ioCache)) {
            (*ioCache)->Release();
            *ioCache = nullptr;
        }
        if (!*ioCache)
            *ioCache = new C();
        return static_cast<C*>(*ioCache);
    }
};

// The size limit of the analysis image.
constexpr int kKVFindSimilarPreviewWidth = 160;
constexpr int kKVFindSimilarPreviewHeight = 120;
