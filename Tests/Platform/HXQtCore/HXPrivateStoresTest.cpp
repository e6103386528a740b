// The stores the program writes (LevelDB folders, SQLite files) are the user's alone whatever
// the umask, also the files a store makes long after it was opened.

#include "HXCore/HXStatus.h"
#include "HXQtCore/HXLevelDB.h"
#include "HXQtCore/HXQtPath.h"
#include "HXQtCore/HXSqliteDb.h"

#include "Support/KVTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <leveldb/db.h>

#include <memory>

#include <sys/stat.h>

// The files are checked while the store is still open, after enough writes that LevelDB has gone
// on making files of its own.
TEST(HXPrivateStores, ALevelDBStoreAndEveryFileItMakesArePrivate)
{
    KVTest::PermissiveUmask umask;
    const HXQtPath folder(KVTest::makeTempDir(QStringLiteral("stores")) + QStringLiteral("/Kavora.db"));
    leveldb::DB* opened = nullptr;
    // LevelDB itself makes the folder here; the test sets no mode beforehand, so 0700 has to come
    // out of this call despite the umask.
    ASSERT_TRUE(leveldb::DB::Open(HXLevelDB::openOptions(), HXLevelDB::storeName(folder), &opened).ok());
    std::unique_ptr<leveldb::DB> db(opened);
    // Enough to make LevelDB write tables and a new log beside the first ones.
    const QByteArray value(64 * 1024, 'v');
    // 200 values of 64 KiB come to 12.5 MiB, each under its own key so that none replaces another.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(HXLevelDB::write(db.get(), "key-" + QByteArray::number(i), value), kHXStatusOK);
    // Two null bounds mean the whole key range. What is still in memory is written out as well, so
    // a table exists whatever the size of the write buffer.
    db->CompactRange(nullptr, nullptr);
    EXPECT_EQ(KVTest::fileMode(folder.path()), 0700);
    const QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    // Without a table in the list, the loop below could pass on the files made at opening alone.
    EXPECT_TRUE(files.filter(QStringLiteral(".ldb")).size() >= 1) << files.join(' ').toStdString();
    for (const QString& name : files)
        EXPECT_EQ(KVTest::fileMode(folder.child(name).path()), 0600) << name.toStdString();
}

TEST(HXPrivateStores, ASQLiteFileOpenedForWritingIsPrivate)
{
    KVTest::PermissiveUmask umask;
    const QString folder = KVTest::makeTempDir(QStringLiteral("stores"));
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "an older file" : "a new file");
        const QString path = folder + (existing ? QStringLiteral("/old.db") : QStringLiteral("/new.db"));
        // The older file is made by a real open and closed before its mode is widened, so the open
        // below meets a valid database at 0644 and must bring it to 0600.
        if (existing) {
            HXSqliteDb made;
            ASSERT_EQ(made.open(path), kHXStatusOK);
            made.close();
            ::chmod(QFile::encodeName(path).constData(), 0644);
        }
        HXSqliteDb db;
        ASSERT_EQ(db.open(path), kHXStatusOK);
        EXPECT_EQ(KVTest::fileMode(path), 0600);
    }
}

TEST(HXPrivateStores, TheProgramsFoldersArePrivate)
{
    KVTest::PermissiveUmask umask;
    const QString root = KVTest::makeTempDir(QStringLiteral("stores"));
    ASSERT_EQ(HXQtPath(root + QStringLiteral("/Looks")).createDirectory(), kHXStatusOK);
    EXPECT_EQ(KVTest::fileMode(root + QStringLiteral("/Looks")), 0700);
    // A folder of an older version, with what it holds.
    const QString old = root + QStringLiteral("/FacesCache");
    // Plain Qt calls make this tree, so its modes follow the permissive umask until
    // createPrivateTree() runs.
    ASSERT_TRUE(QDir().mkpath(old + QStringLiteral("/Files")));
    {
        QFile file(old + QStringLiteral("/Files/face.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Unlike HXCreatePrivateFolder(), which leaves the contents of an existing folder alone, this
    // reaches down to the file two levels below.
    ASSERT_EQ(HXQtPathUtils::createPrivateTree(HXQtPath(old)), kHXStatusOK);
    EXPECT_EQ(KVTest::fileMode(old), 0700);
    EXPECT_EQ(KVTest::fileMode(old + QStringLiteral("/Files")), 0700);
    EXPECT_EQ(KVTest::fileMode(old + QStringLiteral("/Files/face.png")), 0600);
}
