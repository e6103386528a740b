/*
 * Holds one folder's analysis in memory and converts it to and from JSON. setResults() is where
 * the group list and the duplicate count are derived from the results; neither is stored, so
 * fromJson() rebuilds them through it. Copies share the reference-counted results and photo set
 * but own their id sets, which lets a job change its sets without touching the original's.
 * selects() combines the photo set, the groups and the id sets into the photos that remain.
 */
#include "KVCullAnalysis.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace {

// Both toJson() and fromJson() use these keys. After a rename, values in records already stored
// would read as missing and fall back to their defaults.
const QString kVisualSimilarity = QStringLiteral("visual_similarity");
const QString kTimeBetweenPhotos = QStringLiteral("time_between_photos");
const QString kPhotosResult = QStringLiteral("photos_result");
const QString kFindSimilarResults = QStringLiteral("find_similar_results");
const QString kGroupIndex = QStringLiteral("group_index");
const QString kAnalyzePath = QStringLiteral("analyze_path");
const QString kRecurse = QStringLiteral("recurse");
const QString kBlurryPhotos = QStringLiteral("blurry_photos");
const QString kEyesClosed = QStringLiteral("eyes_closed");
const QString kUnreadablePhotos = QStringLiteral("unreadable_photos");
const QString kGradesWritten = QStringLiteral("grades_written");

// std::set iterates in sorted order, so equal sets give equal arrays whatever order the ids were
// added in.
QJsonArray idArray(const std::set<QString>& inIds)
{
    QJsonArray array;
    for (const QString& id : inIds)
        array.append(id);
    return array;
}

// Adds to outIds without clearing it, so the caller passes an empty set to get just the stored
// ids. A value that is no array adds nothing, and entries that are not strings are skipped.
void readIds(const QJsonValue& inValue, std::set<QString>& outIds)
{
    for (const QJsonValue& id : inValue.toArray()) {
        if (id.isString())
            outIds.insert(id.toString());
    }
}

} // namespace

// A new member must be added both here and in operator=, or copies silently get its default.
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
      mEyesClosed(inOther.mEyesClosed),
      mUnreadablePhotos(inOther.mUnreadablePhotos),
      mGradesWritten(inOther.mGradesWritten)
{
}

KVCullAnalysis& KVCullAnalysis::operator=(const KVCullAnalysis& inOther)
{
    // Without this check, assigning a record to itself would empty mGroups below.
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
    // The old pointers were borrowed from the results replaced above, which may be gone by now.
    mGroups.clear();
    mBlurryPhotos = inOther.mBlurryPhotos;
    mEyesClosed = inOther.mEyesClosed;
    mUnreadablePhotos = inOther.mUnreadablePhotos;
    mGradesWritten = inOther.mGradesWritten;
    return *this;
}

void KVCullAnalysis::setResults(const HXRef<KVFindSimilarResults>& inResults)
{
    mResults = inResults;
    // Cleared before the null check, so null results leave no groups and a count of 0 rather than
    // pointers into the previous results.
    mGroups.clear();
    mDupesCount = 0;
    if (!mResults)
        return;
    for (KVFindSimilarResultsGroup* group : mResults->groups()) {
        mGroups.append(group);
        // Counts every member of every group: groups of 3 and 2 ids give 5.
        mDupesCount += int(group->ids.size());
    }
}

int KVCullAnalysis::toJson(QJsonDocument& outDocument) const
{
    // Both references are dereferenced below, so a default-constructed record is refused here.
    if (!mResults || !mPhotos) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    QJsonArray photos;
    {
        // The lock covers just the copying of the photos into JSON and is released before the
        // groups are converted.
        QMutexLocker lock(&mPhotos->gradeMutex());
        photos = mPhotos->toJson();
    }
    QJsonObject results;
    const int status = mResults->toJson(results);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    QJsonObject root;
    root.insert(kVisualSimilarity, mVisualSimilarity);
    root.insert(kTimeBetweenPhotos, mTimeBetweenPhotos);
    root.insert(kPhotosResult, photos);
    root.insert(kFindSimilarResults, results);
    root.insert(kGroupIndex, mGroupIndex);
    // An empty path is left out, and fromJson() then keeps the path the record already has.
    if (!mAnalyzePath.isEmpty())
        root.insert(kAnalyzePath, mAnalyzePath.path());
    root.insert(kRecurse, mRecurse);
    root.insert(kBlurryPhotos, idArray(mBlurryPhotos));
    root.insert(kEyesClosed, idArray(mEyesClosed));
    root.insert(kUnreadablePhotos, idArray(mUnreadablePhotos));
    root.insert(kGradesWritten, mGradesWritten);
    outDocument.setObject(root);
    return kHXStatusOK;
}

int KVCullAnalysis::fromJson(const QJsonDocument& inDocument)
{
    // A document that holds no object yields an empty one here, so each value below takes its
    // default.
    const QJsonObject root = inDocument.object();
    mVisualSimilarity = root.value(kVisualSimilarity).toInt();
    mTimeBetweenPhotos = root.value(kTimeBetweenPhotos).toInt();
    mGroupIndex = root.value(kGroupIndex).toInt();
    if (root.contains(kAnalyzePath))
        mAnalyzePath = HXQtPath(root.value(kAnalyzePath).toString());
    mRecurse = root.value(kRecurse).toBool();
    // New objects are made instead of refilling the old ones, which copies of this record may
    // still share.
    mPhotos = HXRef<KVPhotosResult>::make();
    mPhotos->fromJson(root.value(kPhotosResult).toArray());
    auto results = HXRef<KVFindSimilarResults>::make();
    results->fromJson(root.value(kFindSimilarResults).toObject());
    readIds(root.value(kBlurryPhotos), mBlurryPhotos);
    readIds(root.value(kEyesClosed), mEyesClosed);
    readIds(root.value(kUnreadablePhotos), mUnreadablePhotos);
    mGradesWritten = root.value(kGradesWritten).toBool(true);
    // Must come before the index check, since it fills mGroups. With 3 groups a stored index of 2
    // stays and 3 becomes 0.
    setResults(results);
    // A damaged index would make the pane count groups from 0 or past their number.
    if (mGroupIndex < 0 || mGroupIndex >= mGroups.size())
        mGroupIndex = 0;
    return kHXStatusOK;
}

std::vector<QString> KVCullAnalysis::selects() const
{
    std::vector<QString> selected;
    if (!mPhotos)
        return selected;
    // Collected once, so that each photo below needs one lookup instead of a search through the
    // groups. Without results it stays empty and no photo counts as grouped.
    QSet<QString> grouped;
    if (mResults) {
        for (const KVFindSimilarResultsGroup* group : mResults->groups()) {
            for (const QString& id : group->ids)
                grouped.insert(id);
        }
    }
    for (const QString& id : mPhotos->ids()) {
        // Of photos a, b, c and d, with a and b in a group and c blurry, only d is returned.
        if (!grouped.contains(id) && mBlurryPhotos.count(id) == 0 && mEyesClosed.count(id) == 0
            && mUnreadablePhotos.count(id) == 0)
            selected.push_back(id);
    }
    return selected;
}
