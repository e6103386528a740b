/*
 * Keeps photo records in three containers that must change together: mIds gives the order, mPhotos
 * holds the references and mByPath borrows from it. Additions go through addPhotoInfo, so the rule
 * for repeated uuids sits in one place. Copying a set shares its records, while copyPhotosTo
 * creates separate ones.
 */
#include "KVPhotosResult.h"

// The base is built afresh instead of copied, and the grade mutex is the new set's own, although
// the records are shared.
KVPhotosResult::KVPhotosResult(const KVPhotosResult& inOther) : CBaseCore()
{
    append(inOther);
}

KVPhotosResult& KVPhotosResult::operator=(const KVPhotosResult& inOther)
{
    if (this != &inOther) {
        KVPhotosResult copy(inOther);      // retain first: inOther may share our records
        clear();
        append(copy);
    }
    return *this;
}

KVPhotosResult::~KVPhotosResult()
{
    clear();
}

void KVPhotosResult::clear()
{
    // One Release for each AddRef in addPhotoInfo; mByPath holds no references of its own.
    for (KVPhotoInfo* photo : std::as_const(mPhotos))
        photo->Release();
    mPhotos.clear();
    mByPath.clear();
    mIds.clear();
}

bool KVPhotosResult::addPhotoInfo(KVPhotoInfo* inPhoto)
{
    if (!inPhoto)
        return false;
    const QString uuid = inPhoto->uuid();
    if (mPhotos.contains(uuid))
        return false;
    inPhoto->AddRef();
    mPhotos.insert(uuid, inPhoto);
    if (!inPhoto->path.isEmpty() && !mByPath.contains(inPhoto->path))
        mByPath.insert(inPhoto->path, inPhoto);
    mIds.append(uuid);
    return true;
}

void KVPhotosResult::append(const KVPhotosResult& inOther)
{
    // Appending a set to itself changes nothing, since each uuid is already present.
    for (const QString& uuid : inOther.mIds)
        addPhotoInfo(inOther.mPhotos.value(uuid));
}

void KVPhotosResult::fromJson(const QJsonArray& inArray)
{
    for (const QJsonValue& element : inArray) {
        HXRef<KVPhotoInfo> photo = HXRef<KVPhotoInfo>::make();
        photo->fromJson(element.toObject());
        // Elements without a uuid share the empty key, so at most one of them is kept.
        addPhotoInfo(photo.get());
    }
}

QJsonArray KVPhotosResult::toJson() const
{
    QJsonArray array;
    for (const QString& uuid : mIds) {
        QJsonObject object;
        // No null check is needed while every id in mIds has its record in mPhotos.
        mPhotos.value(uuid)->toJson(object);
        array.append(object);
    }
    return array;
}

void KVPhotosResult::copyPhotosTo(const QStringList& inUuids, KVPhotosResult& ioTarget) const
{
    for (const QString& uuid : inUuids) {
        const KVPhotoInfo* source = photoInfo(uuid);
        if (!source)
            continue;
        HXRef<KVPhotoInfo> copy = HXRef<KVPhotoInfo>::make(*source);
        ioTarget.addPhotoInfo(copy.get());
    }
}

KVPhotosResult* KVPhotosResult::createSubset(const QStringList& inUuids) const
{
    auto* subset = new KVPhotosResult;
    copyPhotosTo(inUuids, *subset);
    return subset;
}
