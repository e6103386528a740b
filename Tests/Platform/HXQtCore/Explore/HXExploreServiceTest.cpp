/*
 * Starts the explore service on a temporary folder, adds photos and looks them up by id, then
 * restarts it to see what the datastore kept, including after the file was overwritten with
 * garbage. The service is a single shared instance: initialize has to come before the lookups, and
 * shutdown before the datastore is opened again or tampered with. The last tests need no service
 * and check the natural string order and the reference counting of the item locker.
 */
#include "HXQtCore/Explore/HXExploreService.h"

#include "Support/KVTestSupport.h"

#include "HXCore/HXStatus.h"
#include "HXQtCore/Explore/HXExploreBaseItem.h"
#include "HXQtCore/HXNaturalStringCompare.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

HXExploreParams paramsIn(const HXQtPath& inFolder)
{
    HXExploreParams params;
    params.setValue(HXExploreParams::kDatastoreLocation, QVariant::fromValue(inFolder));
    return params;
}

// An unknown id leaves the item null and gives an empty path, so the status of readCopy is not
// needed.
QString pathOf(HXExploreService* inService, const QString& inID)
{
    HXExploreBaseItem* item = nullptr;
    inService->readCopy(inID, 64, &item, nullptr, false);
    if (!item)
        return QString();
    HXExploreItemLocker locker(item);
    const QString path = item->path().path();
    // Gives back the reference from readCopy while the item is still locked. The locker holds its
    // own until the function ends, and the path was copied before that.
    item->Release();
    return path;
}

class HXExploreServiceTest : public ::testing::Test {
protected:
    // Done here and not at the end of a test, because a failing ASSERT leaves the test body early
    // and the shared service would run on into the next one.
    void TearDown() override { HXExploreService::instance()->shutdown(); }
};

} // namespace

TEST_F(HXExploreServiceTest, ItemsByIdAndTheirPaths)
{
    const HXQtPath folder(KVTest::makeTempDir());
    HXExploreService* service = HXExploreService::instance();
    // instance() hands out the object at any time, sharedInstance() only while the service is
    // initialized.
    EXPECT_EQ(HXExploreService::sharedInstance(), nullptr);
    bool recovered = true;
    ASSERT_EQ(service->initialize(nullptr, paramsIn(folder), false, recovered), kHXStatusOK);
    EXPECT_FALSE(recovered);
    EXPECT_TRUE(service->newDatabase());
    EXPECT_EQ(HXExploreService::sharedInstance(), service);

    EXPECT_TRUE(pathOf(service, QStringLiteral("unknown")).isEmpty());

    // The quotes and spaces have to come back unchanged, both now and after the restart.
    const QString photo = folder.child("a 'quoted' photo.jpg").path();
    HXExploreBaseItem* item = nullptr;
    bool added = false;
    ASSERT_EQ(service->discoverPhoto(photo, &item, added), kHXStatusOK);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(added);
    // The id is copied first, as the item may be gone once its reference is released.
    const QString id = item->id();
    item->Release();
    // Finding a known photo again succeeds but adds nothing, and a caller that does not want the
    // item may pass null.
    ASSERT_EQ(service->discoverPhoto(photo, nullptr, added), kHXStatusOK);
    EXPECT_FALSE(added);
    EXPECT_EQ(service->discoverPhoto(QStringLiteral("relative.jpg"), nullptr, added), kHXStatusBadInput);

    // Here the caller chooses the id, whereas discoverPhoto assigns one itself.
    ASSERT_EQ(service->addItem(QStringLiteral("UUID-1"), folder.child("b.jpg").path()), kHXStatusOK);
    EXPECT_EQ(pathOf(service, QStringLiteral("UUID-1")), folder.child("b.jpg").path());
    EXPECT_EQ(pathOf(service, id), photo);

    QString guid;
    ASSERT_EQ(service->getDatabaseGuid(guid), kHXStatusOK);
    ASSERT_EQ(service->runLoaderThread(), kHXStatusOK);
    // The loader is still running at this point, so shutdown has to stop it as well.
    service->shutdown();
    EXPECT_FALSE(service->isLoaderRunning());
    EXPECT_EQ(HXExploreService::sharedInstanceAddRef(), nullptr);

    // The second start finds the same datastore.
    ASSERT_EQ(service->initialize(nullptr, paramsIn(folder), false, recovered), kHXStatusOK);
    EXPECT_FALSE(service->newDatabase());
    QString again;
    service->getDatabaseGuid(again);
    // The guid is stored with the data, so an equal value shows that the old datastore was opened
    // and not a new one made.
    EXPECT_EQ(again, guid);
    EXPECT_EQ(pathOf(service, id), photo);
}

TEST_F(HXExploreServiceTest, DamagedDatastoreAsksBeforeRecovering)
{
    const HXQtPath folder(KVTest::makeTempDir());
    HXExploreService* service = HXExploreService::instance();
    bool recovered = false;
    ASSERT_EQ(service->initialize(nullptr, paramsIn(folder), false, recovered), kHXStatusOK);
    ASSERT_EQ(service->addItem(QStringLiteral("ID"), folder.child("x.jpg").path()), kHXStatusOK);
    service->shutdown();   // writes the backup

    const QString store = folder.child("Explore.db").path();
    const QByteArray garbage(8192, 'z');
    {
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(garbage);
    }
    int asked = 0;
    HXExploreParams refuse = paramsIn(folder);
    refuse.setRecoveryQuestion([&asked] { ++asked; return false; });
    // A refusal ends in a cancelled status with the service stopped and the damaged file left byte
    // for byte as it was, so the question can be asked again at the next start.
    EXPECT_EQ(service->initialize(nullptr, refuse, false, recovered), kHXStatusCancelled);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(service->isRunning());
    QFile untouched(store);
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), garbage);
    untouched.close();

    HXExploreParams accept = paramsIn(folder);
    accept.setRecoveryQuestion([&asked] { ++asked; return true; });
    ASSERT_EQ(service->initialize(nullptr, accept, false, recovered), kHXStatusOK);
    EXPECT_TRUE(recovered);
    EXPECT_FALSE(service->newDatabase());   // restored from the backup
    EXPECT_EQ(pathOf(service, QStringLiteral("ID")), folder.child("x.jpg").path());
    // Recovery moves the damaged content aside under a new name and does not discard it.
    QFile aside(store + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), garbage);
}

TEST(HXNaturalStringCompareTest, DigitsCompareByValue)
{
    struct Case {
        const char* a;
        const char* b;
        bool insensitive;
        int expected;
    };
    // Character by character "10" would sort before "9", since '1' is less than '9'; by value 9
    // comes before 10. The expected results are exactly -1, 0 or 1.
    const Case cases[] = {
        {"Style 2", "style 10", true, -1},
        {"IMG_9.jpg", "IMG_10.jpg", true, -1},
        {"img_010.jpg", "IMG_010.jpg", true, 0},
        {"b", "A", true, 1},
        {"same", "same", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(c.a, c.b).toStdString());
        EXPECT_EQ(NaturalStringCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b), c.insensitive), c.expected);
        // Swapping the two strings must only flip the sign, or a sort using this order would be
        // inconsistent.
        EXPECT_EQ(NaturalStringCompare(QString::fromUtf8(c.b), QString::fromUtf8(c.a), c.insensitive), -c.expected);
    }
}

// The locker holds its own reference, so the caller may drop its own inside the locked scope.
TEST(HXExploreItemLockerTest, KeepsTheItemAliveWhileLocked)
{
    // Created with one reference. The locker makes it two, Release brings it back to one, and the
    // end of the scope drops the last, so the item must not be touched or released after that.
    auto* item = new HXExploreBaseItem(QStringLiteral("id"), HXQtPath(QStringLiteral("/photos/a.jpg")));
    {
        HXExploreItemLocker locker(item);
        EXPECT_EQ(item->refCount(), 2);
        item->Release();
        EXPECT_EQ(item->refCount(), 1);
        EXPECT_EQ(item->path().path(), QStringLiteral("/photos/a.jpg"));
    }
    // A null item is allowed: creating and destroying the locker then has nothing to lock or
    // release.
    HXExploreItemLocker none(nullptr);
}
