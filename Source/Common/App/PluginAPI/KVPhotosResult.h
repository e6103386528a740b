#pragma once

#include "KVPhotoInfo.h"

#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QStringList>

// An ordered set of photos, indexed by uuid and by path. The set holds one reference on each
// record; a record may belong to several sets at once. Adding a uuid that is already present
// keeps the first record. Filled by one thread at a time; the set itself takes no lock.
//
// The records' grade fields (rating, pick status, colour label) are the one thing that changes
// while a set is shared between threads: the cull jobs write them on worker threads while the
// GUI thread serialises the same set. Whoever writes or reads them then holds gradeMutex().
class KVPhotosResult : public CBaseCore {
public:
    KVPhotosResult() = default;
    // Shares the other set's records (each with a reference of this set).
    KVPhotosResult(const KVPhotosResult& inOther);
    KVPhotosResult& operator=(const KVPhotosResult& inOther);
    ~KVPhotosResult() override;

    // Takes a reference of its own when the uuid is new; false (and nothing taken) otherwise.
    bool addPhotoInfo(KVPhotoInfo* inPhoto);
    bool add(KVPhotoInfo* inPhoto) { return addPhotoInfo(inPhoto); }
    // Adds every photo of the other set, in its order, sharing the record objects.
    void append(const KVPhotosResult& inOther);
    // Adds one new record per element, in array order; does not clear the set first.
    void fromJson(const QJsonArray& inArray);
    // One object per photo, in the set's order.
    QJsonArray toJson() const;
    // For each uuid of the list that this set holds, in list order, adds an independent copy of
    // its record to the target.
    void copyPhotosTo(const QStringList& inUuids, KVPhotosResult& ioTarget) const;
    // A new set (one reference for the caller) with copies of the listed photos that this set holds.
    KVPhotosResult* createSubset(const QStringList& inUuids) const;

    // Borrowed; null when absent.
    KVPhotoInfo* photoInfo(const QString& inUuid) const { return mPhotos.value(inUuid, nullptr); }
    KVPhotoInfo* photoInfoForPath(const HXQtPath& inPath) const { return mByPath.value(inPath, nullptr); }
    const QStringList& ids() const { return mIds; }
    const QHash<QString, KVPhotoInfo*>& photos() const { return mPhotos; }
    int count() const { return int(mIds.size()); }
    bool isEmpty() const { return mIds.isEmpty(); }
    void clear();

    // Guards the grade fields of this set's records while the set is shared between threads.
    QMutex& gradeMutex() const { return mGradeMutex; }

private:
    QStringList mIds;                          // in the order added, each uuid once
    QHash<QString, KVPhotoInfo*> mPhotos;      // one reference each
    QHash<HXQtPath, KVPhotoInfo*> mByPath;     // the first photo of each path; borrowed from mPhotos
    mutable QMutex mGradeMutex;
};
