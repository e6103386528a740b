// The image cache over its LevelDB store: images by any text key, one cache per folder, a
// damaged store recovered, shut-down closing every cache.

#include "HXQtCore/Images/HXImageCache.h"
#include "HXQtCore/Images/HXImageCacheMgr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include "Support/KVTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Opens caches through the shared manager and shuts it down after each test, so no store stays
// open for the next one. The image helpers hand out or take back references explicitly:
// makeImage's caller must release the result, while read releases its own.
class HXImageCacheTest : public ::testing::Test {
protected:
    void TearDown() override { HXImageCacheMgr::sharedInstance()->shutdown(); }

    HXRef<HXImageCache> open(const QString& inFolder)
    {
        HXImageCacheParams params;
        params.storeFolder = HXQtPath(inFolder);
        // Stays null when the manager refuses, so callers assert the returned reference before
        // using it. On success adopt takes over the reference that getCacheCopy hands out, without
        // adding another.
        HXImageCache* cache = nullptr;
        EXPECT_EQ(HXImageCacheMgr::sharedInstance()->getCacheCopy(params, &cache), kHXStatusOK);
        return HXRef<HXImageCache>::adopt(cache);
    }

    static HXImageRef makeImage(QColor inColor, QSize inSize = {30, 20})
    {
        QImage image(inSize, QImage::Format_ARGB32);
        image.fill(inColor);
        // An almost transparent pixel exposes lossy storage: premultiplied by alpha 4 of 255, the
        // colour 1, 2, 3 would round to zero and could not be restored.
        image.setPixelColor(0, 0, QColor(1, 2, 3, 4));
        return HXImageCreateWithQImage(image);
    }

    static QImage read(HXImageCache* inCache, const QString& inGroup, const QString& inName, int* outStatus)
    {
        HXImageRef image = nullptr;
        *outStatus = inCache->readCopy(inGroup, inName, &image);
        // The QImage shares ownership of its pixel data, so it is taken before the reference is
        // released.
        const QImage copy = HXImageGetQImage(image);
        HXImageRelease(image);
        return copy;
    }
};

} // namespace

TEST_F(HXImageCacheTest, ImagesComeBackPixelForPixelUnderAnyKey)
{
    const QString folder = KVTest::makeTempDir() + QStringLiteral("/Database.db");
    HXRef<HXImageCache> cache = open(folder);
    ASSERT_TRUE(cache);
    // Keys the host may send: path separators, dots, an embedded NUL, and a group/name split that
    // would collide if the two texts were simply joined.
    struct Row { QString group; QString name; QColor color; };
    // The third and fourth rows both join to "abc"; with joined keys, yellow would overwrite blue.
    const Row rows[] = {
        {QStringLiteral("photo-1"), QStringLiteral("face-a"), Qt::red},
        {QStringLiteral("../../etc"), QStringLiteral("passwd"), Qt::green},
        {QStringLiteral("ab"), QStringLiteral("c"), Qt::blue},
        {QStringLiteral("a"), QStringLiteral("bc"), Qt::yellow},
        {QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("/"), Qt::cyan},
    };
    // Every row is written before the first is read, so a key that overwrites another shows up as
    // a wrong colour.
    for (const Row& row : rows) {
        HXImageRef image = makeImage(row.color);
        EXPECT_EQ(cache->write(row.group, row.name, image), kHXStatusOK);
        HXImageRelease(image);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.group.toStdString());
        // Preset to a value that is not the expected status, so a call that leaves it unset fails
        // the check.
        int status = -1;
        const QImage back = read(cache.get(), row.group, row.name, &status);
        ASSERT_EQ(status, kHXStatusOK);
        EXPECT_EQ(back.size(), QSize(30, 20));
        EXPECT_EQ(back.pixelColor(5, 5), row.color);
        EXPECT_EQ(back.pixelColor(0, 0), QColor(1, 2, 3, 4));
    }
    // Nothing but the store's own files in its folder: no file is named after a key.
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        EXPECT_TRUE(name.endsWith(".ldb") || name.endsWith(".log") || name == "CURRENT" || name == "LOCK"
                    || name.startsWith("MANIFEST") || name.startsWith("LOG"))
            << name.toStdString();

    int status = -1;
    HXLogCapture capture;
    // The group exists and the name does not, so a lookup by group alone would wrongly find an
    // image.
    EXPECT_TRUE(read(cache.get(), QStringLiteral("photo-1"), QStringLiteral("face-b"), &status).isNull());
    EXPECT_EQ(status, kHXStatusNotFound);
    EXPECT_EQ(capture.countStatus(kHXStatusNotFound), 0);   // an answer, not a failure
    EXPECT_EQ(cache->write(QStringLiteral("g"), QStringLiteral("n"), nullptr), kHXStatusBadInput);
}

TEST_F(HXImageCacheTest, OneCachePerFolderUntilShutdown)
{
    const QString folder = KVTest::makeTempDir() + QStringLiteral("/store");
    HXRef<HXImageCache> first = open(folder);
    // The same folder in another spelling: the manager has to resolve the path before it compares,
    // or two caches would compete for one store's lock.
    HXRef<HXImageCache> second = open(folder + QStringLiteral("/../store"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    HXImageRef image = makeImage(Qt::red);
    ASSERT_EQ(first->write(QStringLiteral("p"), QStringLiteral("f"), image), kHXStatusOK);

    // Both references are still held here, so shutdown must close the store itself and not wait
    // for the last release.
    ASSERT_EQ(HXImageCacheMgr::sharedInstance()->shutdown(), kHXStatusOK);
    EXPECT_FALSE(first->isOpen());
    HXLogCapture capture;
    EXPECT_EQ(first->write(QStringLiteral("p"), QStringLiteral("g"), image), kHXStatusServiceNotRunning);
    int status = -1;
    read(first.get(), QStringLiteral("p"), QStringLiteral("f"), &status);
    EXPECT_EQ(status, kHXStatusServiceNotRunning);
    // Unlike a missing image, using a closed cache is a failure: the write and the read are each
    // expected to log it.
    EXPECT_GE(capture.countStatus(kHXStatusServiceNotRunning), 2);

    // The store's lock was released: the folder opens again, with what was written.
    HXRef<HXImageCache> reopened = open(folder);
    ASSERT_TRUE(reopened);
    // The closed object is still held by the first reference, so its address cannot have been
    // reused and the comparison is meaningful.
    EXPECT_NE(reopened.get(), first.get());
    EXPECT_FALSE(read(reopened.get(), QStringLiteral("p"), QStringLiteral("f"), &status).isNull());
    EXPECT_EQ(status, kHXStatusOK);
    HXImageRelease(image);

    HXImageCache* none = nullptr;
    // Default parameters name no folder; the refusal must leave the output null.
    EXPECT_EQ(HXImageCacheMgr::sharedInstance()->getCacheCopy(HXImageCacheParams(), &none), kHXStatusBadInput);
    EXPECT_EQ(none, nullptr);
}

TEST_F(HXImageCacheTest, DamagedStoreOpensAgain)
{
    const QString folder = KVTest::makeTempDir() + QStringLiteral("/store");
    {
        HXRef<HXImageCache> cache = open(folder);
        HXImageRef image = makeImage(Qt::blue);
        ASSERT_EQ(cache->write(QStringLiteral("p"), QStringLiteral("f"), image), kHXStatusOK);
        HXImageRelease(image);
        // The store has to be closed before its files are damaged, or LevelDB would still be
        // holding them open.
        HXImageCacheMgr::sharedInstance()->shutdown();
    }
    // The manifest named by CURRENT is overwritten with junk: LevelDB reports corruption.
    QFile current(folder + QStringLiteral("/CURRENT"));
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    // CURRENT ends its manifest name with a newline, which must go before the name can form a
    // path.
    const QString manifest = QString::fromLatin1(current.readAll()).trimmed();
    current.close();
    QFile damaged(folder + QStringLiteral("/") + manifest);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray(200, 'x'));
    // Closing flushes the junk to disk before the store is opened again.
    damaged.close();

    HXLogCapture capture;
    HXRef<HXImageCache> cache = open(folder);
    ASSERT_TRUE(cache);
    // Recovery means a cache that is open and takes new images; whether the earlier image survived
    // is not asked.
    EXPECT_TRUE(cache->isOpen());
    HXImageRef image = makeImage(Qt::green);
    EXPECT_EQ(cache->write(QStringLiteral("p"), QStringLiteral("g"), image), kHXStatusOK);
    HXImageRelease(image);
}
