#pragma once

#include "KVFindSimilarResults.h"

#include "Common/App/PluginAPI/KVPhotosResult.h"

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"

#include <QJsonDocument>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <set>
#include <vector>

// The result of analysing one Lightroom folder: its groups of similar photos, its photo set,
// the slider values and options it ran with, the group the user last stepped to and the
// blurry and closed-eyes photos. The cull controller holds the current one; the database keeps
// it as JSON under "cull-analysis-%1" (the folder's path).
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

    // The JSON form. Needs both references (records made by the Analyze job or read back); the
    // photos are written in the set's own order, under the set's grade mutex, since jobs may be
    // writing grades into the same records. A group that fails to convert ends it with that
    // status, leaving the document untouched.
    int toJson(QJsonDocument& outDocument) const;
    // Fills a freshly constructed record: missing or mistyped members read as 0, false or
    // empty (a missing "grades_written" as true); a repeated photo keeps its first record, a
    // repeated id of a set collapses; a group index outside the groups becomes 0. Always 0.
    int fromJson(const QJsonDocument& inDocument);
    // The photos in the set's order that are in no group, not blurry, without closed eyes and
    // not unreadable.
    std::vector<QString> selects() const;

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
    // Photos of the set whose pixels or keypoints the analysis could not have (damaged, empty,
    // over the pixel budget, of a format nothing here reads): in no group, no category, and
    // left with the grades Lightroom has. They stay in the photo set, so the next analysis of
    // the folder, which starts from it, tries them again and makes this set anew.
    std::set<QString> mUnreadablePhotos;
    // False when the last grades a job sent for these photos did not reach Lightroom: the photo
    // records then still hold Lightroom's values, so the next run sends the grades again. Stored
    // with the analysis, so the folder tells it again when it comes back.
    bool mGradesWritten = true;
};

Q_DECLARE_METATYPE(KVCullAnalysis)
