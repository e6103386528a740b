#pragma once

#include "HXImageCacheParams.h"

#include "HXCore/CBaseCore.h"
#include "HXCore/HXImage.h"

#include <QByteArray>
#include <QReadWriteLock>
#include <QString>

#include <memory>

namespace leveldb {
class DB;
}

// Images kept on disk by a two-part text key (a group, such as a photo id, and a name within
// it), each stored losslessly as PNG bytes in the cache's LevelDB store: no file is ever named
// after a key, so keys may hold any text. Made and opened by HXImageCacheMgr; reference
// counted. Every call may come from any thread; after the manager's shutdown the calls fail
// with kHXStatusServiceNotRunning.
class HXImageCache : public CBaseCore {
public:
    ~HXImageCache() override;

    // Stores the image under the key (replacing one stored before) with a synchronous write.
    // kHXStatusBadInput for a null image; kHXStatusStore when the store fails.
    int write(const QString& inGroup, const QString& inName, HXImageRef inImage);
    // A new image (one reference for the caller) of what the key holds. kHXStatusNotFound when
    // nothing is stored under it (not logged: a lookup's answer), kHXStatusUnreadable for bytes
    // that do not decode, kHXStatusStore when the store fails.
    int readCopy(const QString& inGroup, const QString& inName, HXImageRef* outImage);
    // Removes what the key holds (nothing stored is no failure) with a synchronous write.
    // kHXStatusStore when the store fails.
    int remove(const QString& inGroup, const QString& inName);

    bool isOpen() const;
    const HXImageCacheParams& params() const { return mParams; }

    // The store's key of a group and a name: the group's UTF-8 length in four bytes, then both
    // texts, so no two pairs share a key.
    static QByteArray storeKey(const QString& inGroup, const QString& inName);

private:
    friend class HXImageCacheMgr;
    explicit HXImageCache(const HXImageCacheParams& inParams);
    // Opens or creates the store; a damaged one is repaired, or emptied when it cannot be.
    int open();
    void close();

    const HXImageCacheParams mParams;
    mutable QReadWriteLock mLock;   // readers: the calls; writer: open and close
    std::unique_ptr<leveldb::DB> mDB;
};
