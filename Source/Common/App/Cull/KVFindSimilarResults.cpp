/*
 * Keeps a list of photo groups, holding one reference to each, and can merge, sort, query and
 * serialize them. A run adds its groups, consolidates those that share a photo and then sorts,
 * since merging appends ids and so disturbs the order. Each group stores its ids twice: ids
 * carries the order and idSet answers membership, so both must be changed together. Where both
 * locks are taken, the list mutex comes before the group's mutex; keep that order to avoid a
 * deadlock.
 */
#include "KVFindSimilarResults.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "Common/App/PluginAPI/KVPhotosResult.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <algorithm>

namespace {

// Natural order, case-insensitive: runs of digits compare by value, everything else by
// lower-case character. Returns -1, 0 or 1.
int naturalCompare(const QString& inA, const QString& inB)
{
    int i = 0;
    int j = 0;
    const int na = int(inA.size());
    const int nb = int(inB.size());
    while (i < na && j < nb) {
        const QChar ca = inA.at(i);
        const QChar cb = inB.at(j);
        if (ca.isDigit() && cb.isDigit()) {
            int si = i;
            int sj = j;
            // Leading zeros are skipped and the longer remaining run is the larger number, so no
            // conversion can overflow: "img2" sorts before "img10". "img007" and "img7" compare as
            // equal, which is why the callers add tie-breakers.
            while (si < na && inA.at(si) == QLatin1Char('0'))
                ++si;
            while (sj < nb && inB.at(sj) == QLatin1Char('0'))
                ++sj;
            int ei = si;
            int ej = sj;
            while (ei < na && inA.at(ei).isDigit())
                ++ei;
            while (ej < nb && inB.at(ej).isDigit())
                ++ej;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            for (int k = 0; k < ei - si; ++k) {
                if (inA.at(si + k) != inB.at(sj + k))
                    return inA.at(si + k) < inB.at(sj + k) ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        const QChar la = ca.toLower();
        const QChar lb = cb.toLower();
        if (la != lb)
            return la < lb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up here, and the one with characters left sorts later: "img" comes before
    // "img1".
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

// An unknown id or a null photo set gives an empty path, which sorts ahead of real paths within a
// group.
QString pathOf(const KVPhotosResult* inPhotos, const QString& inId)
{
    const KVPhotoInfo* photo = inPhotos ? inPhotos->photoInfo(inId) : nullptr;
    return photo ? photo->path.path() : QString();
}

} // namespace

KVFindSimilarResults::~KVFindSimilarResults()
{
    for (KVFindSimilarResultsGroup* group : std::as_const(mGroups))
        group->Release();
    mGroups.clear();
}

// The list takes its own reference and the caller keeps the one it had. A null group is ignored.
void KVFindSimilarResults::addGroup(KVFindSimilarResultsGroup* inGroup)
{
    if (!inGroup)
        return;
    QMutexLocker lock(&mMutex);
    inGroup->AddRef();
    mGroups.append(inGroup);
}

// If several groups hold the id, the last one in the list wins. The reference is added while the
// list is still locked, so the group cannot be released in between; the caller must release it.
// Null means no group has the id.
KVFindSimilarResultsGroup* KVFindSimilarResults::groupOfPhoto(const QString& inId)
{
    QMutexLocker lock(&mMutex);
    KVFindSimilarResultsGroup* found = nullptr;
    for (KVFindSimilarResultsGroup* group : std::as_const(mGroups)) {
        QMutexLocker groupLock(&group->mutex);
        if (group->idSet.contains(inId))
            found = group;
    }
    if (found)
        found->AddRef();
    return found;
}

// Lists each id once, in the order of its first appearance across the groups.
QStringList KVFindSimilarResults::photoIds()
{
    QMutexLocker lock(&mMutex);
    QStringList answer;
    QSet<QString> seen;   // same answer as a linear search of answer, without the n^2 cost
    for (const KVFindSimilarResultsGroup* group : std::as_const(mGroups)) {
        for (const QString& id : group->ids) {
            if (!seen.contains(id)) {
                seen.insert(id);
                answer.append(id);
            }
        }
    }
    return answer;
}

// Adds up the group sizes, so a photo in two groups counts twice here but appears once in
// photoIds. The list mutex is not taken, so the list must not change during the call.
qint32 KVFindSimilarResults::photoCount() const
{
    qint32 count = 0;
    for (KVFindSimilarResultsGroup* group : mGroups) {
        QMutexLocker groupLock(&group->mutex);
        count += qint32(group->ids.size());
    }
    return count;
}

int KVFindSimilarResults::toJson(QJsonObject& outObject) const
{
    QJsonArray array;
    for (const KVFindSimilarResultsGroup* group : mGroups) {
        QJsonObject object;
        group->toJson(object);
        array.append(object);
    }
    outObject.insert(QStringLiteral("group"), array);
    return kHXStatusOK;
}

// Appends to the groups already present and does not clear them. A missing "group" key reads as an
// empty array, adds nothing and still returns OK.
int KVFindSimilarResults::fromJson(const QJsonObject& inObject)
{
    const QJsonArray array = inObject.value(QStringLiteral("group")).toArray();
    for (const QJsonValue& value : array) {
        auto* group = new KVFindSimilarResultsGroup();
        group->fromJson(value.toObject());
        mGroups.append(group);   // the creation reference becomes the result's
    }
    return kHXStatusOK;
}

// Merges groups until no two share an id and returns whether any merge took place. A cancel ends
// the work between two merges, so the groups stay usable but may still overlap; the caller has to
// check the cancel flag itself.
bool KVFindSimilarResults::consolidateGroups(HXProgressRef inProgress)
{
    QMutexLocker lock(&mMutex);
    HXProgressDoProgressBeginStage(inProgress, 0, QStringLiteral("Merging results"), 0);
    QElapsedTimer timer;
    timer.start();
    int merges = 0;

    // Groups built by the fast comparison are disjoint already; one look at every id tells so
    // without the pass below, whose cost grows with the square of the group count.
    bool overlap = false;
    {
        QSet<QString> seen;
        for (const KVFindSimilarResultsGroup* group : std::as_const(mGroups)) {
            for (const QString& id : group->idSet) {
                if (seen.contains(id)) {
                    overlap = true;
                    break;
                }
                seen.insert(id);
            }
            if (overlap)
                break;
        }
    }

    bool stop = !overlap;
    // Each round makes at most one merge and then starts over, because the removal shifts
    // positions and the grown group may now touch groups it did not before. {A,B}, {B,C}, {C,D}
    // become {A,B,C}, {C,D} and then {A,B,C,D}, which counts as 2 merges.
    while (!stop) {
        if (HXProgressGetCancel(inProgress) || mGroups.isEmpty())
            break;
        bool merged = false;
        for (int g = 0; g < mGroups.size() && !merged && !stop; ++g) {
            KVFindSimilarResultsGroup* first = mGroups.at(g);
            for (int h = 0; h < mGroups.size(); ++h) {
                // The flag is polled at h = 0 and then at each 300th group, which keeps a long
                // scan responsive at little cost.
                if (h % 300 == 0 && HXProgressGetCancel(inProgress)) {
                    stop = true;
                    break;
                }
                KVFindSimilarResultsGroup* other = mGroups.at(h);
                if (other == first)
                    continue;
                const bool shares = std::any_of(first->ids.cbegin(), first->ids.cend(),
                                                [other](const QString& id) { return other->idSet.contains(id); });
                if (!shares)
                    continue;
                {
                    // The ids of the first group keep their places and the new ones follow in the
                    // other group's order; shared ids are not added again.
                    QMutexLocker groupLock(&first->mutex);
                    for (const QString& id : std::as_const(other->ids)) {
                        if (!first->idSet.contains(id))
                            first->ids.append(id);
                        first->idSet.insert(id);
                    }
                }
                // The pointer leaves the list before its reference is dropped, as the release may
                // destroy the group.
                mGroups.removeAt(h);
                other->Release();
                ++merges;
                merged = true;
                break;
            }
        }
        if (!merged)
            break;
    }

    HXLog(QStringLiteral("KVFindSimilarResults::consolidateGroups() consolidated %1 in time %2.")
              .arg(merges)
              .arg(timer.elapsed()));
    return merges > 0;
}

// Orders the photos within each group by path first, because the second step places each group by
// its first photo. Only ids is rewritten; idSet holds the same members and needs no change.
bool KVFindSimilarResults::sortGroups(const KVPhotosResult* inPhotos)
{
    QElapsedTimer timer;
    timer.start();

    for (KVFindSimilarResultsGroup* group : std::as_const(mGroups)) {
        QMutexLocker groupLock(&group->mutex);
        // Paths are looked up once per id up front, so the sort does not repeat the lookup in each
        // comparison.
        std::vector<std::pair<QString, QString>> keyed;   // (path, id)
        keyed.reserve(size_t(group->ids.size()));
        for (const QString& id : std::as_const(group->ids))
            keyed.emplace_back(pathOf(inPhotos, id), id);
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            const int order = naturalCompare(a.first, b.first);
            if (order != 0)
                return order < 0;
            // Paths that natural order treats as equal, such as "a1" and "A01", are settled by
            // exact text and then by id, so the result does not depend on the earlier order.
            if (a.first != b.first)
                return a.first < b.first;
            return a.second < b.second;
        });
        group->ids.clear();
        for (const auto& entry : keyed)
            group->ids.append(entry.second);
    }

    struct Key {
        bool hasRecord;
        qint64 date;
        QString path;
        QString id;
        KVFindSimilarResultsGroup* group;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(mGroups.size()));
    for (KVFindSimilarResultsGroup* group : std::as_const(mGroups)) {
        const QString first = group->firstPhotoId();
        const KVPhotoInfo* photo = inPhotos && !first.isEmpty() ? inPhotos->photoInfo(first) : nullptr;
        keys.push_back({photo != nullptr, photo ? photo->capture_date : 0, photo ? photo->path.path() : QString(),
                        first, group});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        // Groups whose first photo has no record go last. The others go by capture date, where an
        // unknown date of 0 comes before any positive one, then by path and id.
        if (a.hasRecord != b.hasRecord)
            return a.hasRecord;
        if (a.date != b.date)
            return a.date < b.date;
        const int order = naturalCompare(a.path, b.path);
        if (order != 0)
            return order < 0;
        if (a.path != b.path)
            return a.path < b.path;
        return a.id < b.id;
    });
    // The list holds plain pointers, so clearing it releases nothing; the references pass
    // unchanged to the reordered entries.
    mGroups.clear();
    for (const Key& key : keys)
        mGroups.append(key.group);

    HXLog(QStringLiteral("KVFindSimilarResults::sortGroups() time %1.").arg(timer.elapsed()));
    return true;
}
