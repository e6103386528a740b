#pragma once

#include "KVFindSimilarResults.h"

#include "Common/App/PluginAPI/KVPhotosResult.h"

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"

#include <QMetaType>
#include <QString>
#include <QVector>

#include <set>

// The result of analysing one Lightroom folder: its groups of similar photos, its photo set,
// the slider values and options it ran with, the group the user last stepped to and the
// blurry and closed-eyes photos. The cull controller holds the current one.
class KVCullAnalysis : public CBaseCore {
public:
    KVCullAnalysis() = default;
    // Shares the results and the photo set (further references); mGroups is not copied, since
    // copies serve only the second-stage job, which uses the path, the photos and the id sets.
    KVCullAnalysis(const KVCullAnalysis& inOther);
    KVCullAnalysis& operator=(const KVCullAnalysis& inOther);
    ~KVCullAnalysis() override = default;

    // Takes the groups of inResults: keeps the reference and derives mGroups and mDupesCount.
    void setResults(const HXRef<KVFindSimilarResults>& inResults);

    HXRef<KVFindSimilarResults> mResults;
    HXRef<KVPhotosResult> mPhotos;
    int mTimeBetweenPhotos = 0;     // seconds
    int mVisualSimilarity = 0;      // 0 to 4
    HXQtPath mAnalyzePath;
    int mGroupIndex = 0;            // into mGroups: the group last selected in Lightroom
    int mDupesCount = 0;            // ids over all groups; derived
    bool mRecurse = false;
    QVector<KVFindSimilarResultsGroup*> mGroups;   // borrowed from mResults, in its order
    std::set<QString> mBlurryPhotos;
    std::set<QString> mEyesClosed;
};

Q_DECLARE_METATYPE(KVCullAnalysis)
