#pragma once

#include "HXImageCache.h"
#include "HXImageCacheParams.h"

#include <QHash>
#include <QMutex>
#include <QString>

// The process's image caches, one per store folder. The application's shut-down calls shutdown
// once nothing uses the caches any more. Thread-safe.
class HXImageCacheMgr {
public:
    static HXImageCacheMgr* sharedInstance();   // borrowed

    // The cache of the params' folder (one reference for the caller), opened on first request;
    // the folder is created when missing. kHXStatusBadInput for an empty folder, the open's
    // failure otherwise (kHXStatusIOError, kHXStatusDatabaseOpen).
    int getCacheCopy(const HXImageCacheParams& inParams, HXImageCache** outCache);
    // Closes every cache; the manager forgets them (references still held see closed caches).
    // A later getCacheCopy opens the store again.
    int shutdown();

    HXImageCacheMgr(const HXImageCacheMgr&) = delete;
    HXImageCacheMgr& operator=(const HXImageCacheMgr&) = delete;

private:
    HXImageCacheMgr() = default;
    ~HXImageCacheMgr();

    QMutex mMutex;
    QHash<QString, HXImageCache*> mCaches;   // by absolute folder path; one reference each
};
