/*
 * Stores and reloads a photo's face crops across two stores: the id list goes to the database, the
 * images to an image cache under photo id and face id. The list is the authority: loading starts
 * from it and fetches one crop per id, and saving uses the previous list to find crops that are no
 * longer named. open must succeed first, since loading and saving refuse to run without both
 * stores.
 */
#include "KVFacesCache.h"

#include "Common/App/Support/KVDatabase.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Images/HXImageCacheMgr.h"

int KVFacesCache::open(const HXQtPath& inDataFolder, KVDatabase* inDatabase)
{
    mDatabase = inDatabase;
    const HXQtPath folder = inDataFolder.child(QStringLiteral("FacesCache"));
    HX_CHECK(folder.createDirectory());
    HXImageCacheParams params;
    params.storeFolder = folder.child(QStringLiteral("Database.db"));
    HXImageCache* cache = nullptr;
    HX_CHECK(HXImageCacheMgr::sharedInstance()->getCacheCopy(params, &cache));
    // adopt takes over the reference getCacheCopy returned, so no release follows here.
    mImageCache = HXRef<HXImageCache>::adopt(cache);
    return kHXStatusOK;
}

int KVFacesCache::loadFaces(const QString& inPhotoID, KVFaceAnalysis& outFaces, bool& outFound)
{
    outFaces = KVFaceAnalysis();
    outFound = false;
    if (!mDatabase || !mImageCache) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    QJsonDocument document;
    const KVDatabase::LookupResult stored = mDatabase->readJson(KVDatabase::faceAnalysisKey(inPhotoID), document);
    HX_CHECK(stored.first);
    if (!stored.second)
        return kHXStatusOK;
    // Built in a local so that a crop missing halfway leaves outFaces empty instead of partly
    // filled.
    KVFaceAnalysis faces;
    faces.fromJson(document.object());
    for (KVFaceEntry& entry : faces.entries) {
        HXImageRef image = nullptr;
        const int status = mImageCache->readCopy(inPhotoID, entry.faceId, &image);
        if (status == kHXStatusNotFound || status == kHXStatusUnreadable) {
            HXLog(HXLogLevel::Warning, QStringLiteral("KVFacesCache: a face crop of %1 is missing; the photo is done again").arg(inPhotoID));
            return kHXStatusOK;
        }
        HX_CHECK(status);
        entry.setImage(image);
        // setImage took its own reference, so the one from readCopy is given back here.
        HXImageRelease(image);
    }
    outFaces = faces;
    outFound = true;
    return kHXStatusOK;
}

int KVFacesCache::saveFaces(const QString& inPhotoID, const KVFaceAnalysis& inFaces)
{
    if (!mDatabase || !mImageCache) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    // The crops of the list being replaced: a photo done again (a crop of its list was lost)
    // gets new face ids, and the old crops would stay in the store with no list naming them.
    QStringList previous;
    QJsonDocument document;
    if (mDatabase->readJson(KVDatabase::faceAnalysisKey(inPhotoID), document).second) {
        KVFaceAnalysis stored;
        stored.fromJson(document.object());
        for (const KVFaceEntry& entry : stored.entries)
            previous.append(entry.faceId);
    }
    for (const KVFaceEntry& entry : inFaces.entries) {
        HX_CHECK(mImageCache->write(inPhotoID, entry.faceId, entry.image()));
        // What stays in previous is the old list minus the new one: stored a, b and new b, c
        // leaves only a to remove. A photo with no stored list leaves it empty.
        previous.removeAll(entry.faceId);
    }
    HX_CHECK(mDatabase->writeFaceAnalysis(inPhotoID, inFaces));
    // Only once the new list is stored; a crop that cannot be removed costs space, not faces.
    for (const QString& faceId : previous) {
        const int status = mImageCache->remove(inPhotoID, faceId);
        if (status != kHXStatusOK)
            HX_LOG_STATUS(status);
    }
    return kHXStatusOK;
}
