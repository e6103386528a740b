/*
 * Stores images as PNG bytes in a LevelDB database and decodes them again on request. One
 * read-write lock guards the database pointer: reads, writes and removals share it, while opening
 * and closing take it alone, so the database cannot go away under a running call. A null pointer
 * means closed, and each call tests it after taking the lock. PNG encoding and decoding happen
 * outside the lock, so slow image work does not hold up a close.
 */
#include "HXImageCache.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXLevelDB.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QtEndian>

#include <leveldb/db.h>

namespace {

const char* const kImageFormat = "PNG";

} // namespace

HXImageCache::HXImageCache(const HXImageCacheParams& inParams) : mParams(inParams) {}

// Defined here because the unique_ptr needs the complete leveldb::DB type to delete it, and the
// header only declares that type.
HXImageCache::~HXImageCache() = default;

// Group "ab" with name "c" gives the bytes 0 0 0 2 a b c, and group "a" with name "bc" gives 0 0 0
// 1 a b c; without the length both would be "abc".
QByteArray HXImageCache::storeKey(const QString& inGroup, const QString& inName)
{
    const QByteArray group = inGroup.toUtf8();
    QByteArray key(4, '\0');
    qToBigEndian(quint32(group.size()), key.data());
    key += group;
    key += inName.toUtf8();
    return key;
}

int HXImageCache::open()
{
    QWriteLocker lock(&mLock);
    // LevelDB locks a store for a single open database, so an earlier one must be gone before the
    // same folder is opened again. It also leaves the cache closed if the open fails.
    mDB.reset();
    const HXQtPath& folder = mParams.storeFolder;
    const std::string name = HXLevelDB::storeName(folder);
    const leveldb::Options options = HXLevelDB::openOptions();
    leveldb::DB* db = nullptr;
    leveldb::Status status = leveldb::DB::Open(options, name, &db);
    if (!status.ok() && status.IsCorruption()) {
        // A cache may lose what it holds: repaired when LevelDB can, else started empty.
        HXLevelDB::logStatus("leveldb::DB::Open", status);
        status = leveldb::RepairDB(name, options);
        if (!status.ok()) {
            HXLevelDB::logStatus("leveldb::RepairDB", status);
            HX_CHECK(HXLevelDB::destroyStore(folder));
        }
        // Replaces the earlier status, so the test below judges this last attempt, after a repair
        // or an emptied store alike.
        status = leveldb::DB::Open(options, name, &db);
    }
    if (!status.ok()) {
        HXLevelDB::logStatus("leveldb::DB::Open", status);
        HX_LOG_STATUS(kHXStatusDatabaseOpen);
        return kHXStatusDatabaseOpen;
    }
    mDB.reset(db);
    return kHXStatusOK;
}

void HXImageCache::close()
{
    QWriteLocker lock(&mLock);
    mDB.reset();
}

bool HXImageCache::isOpen() const
{
    QReadLocker lock(&mLock);
    return mDB != nullptr;
}

int HXImageCache::write(const QString& inGroup, const QString& inName, HXImageRef inImage)
{
    const QImage image = HXImageGetQImage(inImage);
    if (image.isNull()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, kImageFormat)) {
        HXLog(HXLogLevel::Error, QStringLiteral("HXImageCache: cannot encode a %1 x %2 image").arg(image.width()).arg(image.height()));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // A read lock is enough for storing too: it protects only the pointer, and LevelDB orders
    // concurrent writes itself.
    QReadLocker lock(&mLock);
    if (!mDB) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    HX_CHECK(HXLevelDB::write(mDB.get(), storeKey(inGroup, inName), bytes));
    return kHXStatusOK;
}

int HXImageCache::remove(const QString& inGroup, const QString& inName)
{
    QReadLocker lock(&mLock);
    if (!mDB) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    HX_CHECK(HXLevelDB::remove(mDB.get(), storeKey(inGroup, inName)));
    return kHXStatusOK;
}

int HXImageCache::readCopy(const QString& inGroup, const QString& inName, HXImageRef* outImage)
{
    *outImage = nullptr;
    QByteArray bytes;
    {
        QReadLocker lock(&mLock);
        if (!mDB) {
            HX_LOG_STATUS(kHXStatusServiceNotRunning);
            return kHXStatusServiceNotRunning;
        }
        const std::pair<int, bool> found = HXLevelDB::read(mDB.get(), storeKey(inGroup, inName), bytes);
        HX_CHECK(found.first);
        if (!found.second)
            return kHXStatusNotFound;
    }
    // Works on the copied bytes after the lock is released; naming the format keeps Qt from
    // probing for others.
    const QImage image = QImage::fromData(bytes, kImageFormat);
    if (image.isNull()) {
        HXLog(HXLogLevel::Error, QStringLiteral("HXImageCache: a stored image does not decode (%1 bytes)").arg(bytes.size()));
        HX_LOG_STATUS(kHXStatusUnreadable);
        return kHXStatusUnreadable;
    }
    *outImage = HXImageCreateWithQImage(image);
    return kHXStatusOK;
}
