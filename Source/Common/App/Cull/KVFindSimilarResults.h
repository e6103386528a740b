#pragma once

#include "KVFindSimilarResultsGroup.h"
#include "HXCore/HXProgress.h"

#include <QList>
#include <QMutex>

class KVPhotosResult;

// The groups of one find-similar run. Worker tasks call addGroup, groupOfPhoto and the groups'
// addPhoto concurrently; the rest runs while no task does. Lock order: mutex before a group's.
class KVFindSimilarResults : public CBaseCore {
public:
    KVFindSimilarResults() = default;
    ~KVFindSimilarResults() override;
    KVFindSimilarResults(const KVFindSimilarResults&) = delete;
    KVFindSimilarResults& operator=(const KVFindSimilarResults&) = delete;

    // Takes a reference of the result on the group and appends it.
    void addGroup(KVFindSimilarResultsGroup* inGroup);
    // A copy of the list; no references, no lock. The result keeps the groups alive.
    QList<KVFindSimilarResultsGroup*> groups() const { return mGroups; }
    // The last group in list order that holds the id, with one reference for the caller; null
    // when none does.
    KVFindSimilarResultsGroup* groupOfPhoto(const QString& inId);
    // Every grouped id once, in order of first appearance.
    QStringList photoIds();
    // The sum of the group sizes (an id in two groups counts twice).
    qint32 photoCount() const;

    int toJson(QJsonObject& outObject) const;
    int fromJson(const QJsonObject& inObject);

    // Merges groups that share an id until none do; the group met first survives with its name
    // and the front of its order. Stops at a cancel request with the merges made so far.
    // True when anything was merged.
    bool consolidateGroups(HXProgressRef inProgress);
    // Orders each group's ids by the natural order of their paths in inPhotos (ties by id) and
    // the groups by the capture date of their first photo (ties by that photo's path, then id;
    // a first id without a record sorts after those with one). Always true.
    bool sortGroups(const KVPhotosResult* inPhotos);

private:
    QMutex mMutex;                               // guards mGroups
    QList<KVFindSimilarResultsGroup*> mGroups;   // one reference each
};
