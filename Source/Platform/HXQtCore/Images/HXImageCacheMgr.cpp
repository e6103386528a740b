/*
 * Hands out one shared cache per folder, keeping a reference of its own to each until shutdown
 * closes them.
 */
#include "HXImageCacheMgr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QFileInfo>

HXImageCacheMgr* HXImageCacheMgr::sharedInstance()
{
    static HXImageCacheMgr sInstance;
    return &sInstance;
}

HXImageCacheMgr::~HXImageCacheMgr()
{
    shutdown();
}

int HXImageCacheMgr::getCacheCopy(const HXImageCacheParams& inParams, HXImageCache** outCache)
{
    *outCache = nullptr;
    if (inParams.storeFolder.isEmpty()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HX_CHECK(inParams.storeFolder.createDirectory());
    // The absolute path makes a relative and an absolute spelling of one folder meet in the same
    // entry.
    const QString key = QFileInfo(inParams.storeFolder.path()).absoluteFilePath();
    // Held across the open, so two threads asking for a new folder cannot both try to open its
    // store.
    QMutexLocker lock(&mMutex);
    HXImageCache* cache = mCaches.value(key, nullptr);
    if (!cache) {
        HXRef<HXImageCache> opened = HXRef<HXImageCache>::adopt(new HXImageCache(inParams));
        HX_CHECK(opened->open());
        // The creation reference passes to the map; AddRef below adds the caller's.
        cache = opened.detach();
        mCaches.insert(key, cache);
    }
    cache->AddRef();
    *outCache = cache;
    return kHXStatusOK;
}

int HXImageCacheMgr::shutdown()
{
    QHash<QString, HXImageCache*> caches;
    {
        // Only the swap needs the mutex; closing may wait for running reads and writes. A repeated
        // shutdown finds an empty map.
        QMutexLocker lock(&mMutex);
        caches.swap(mCaches);
    }
    for (HXImageCache* cache : std::as_const(caches)) {
        cache->close();
        cache->Release();
    }
    return kHXStatusOK;
}
