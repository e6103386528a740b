// Look files after a crash: a write killed mid-transaction is rolled back and the look listed,
// a look that still can not be loaded is said once and keeps its file and its name, the
// leftovers of Kavora's own writes go at start while foreign files stay, and an import leaves
// nothing behind.

#include "KVLookTestSupport.h"

#include "HXCore/HXLog.h"

#include <QCoreApplication>
#include <QUuid>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

using KVLookTest::lookText;

const QByteArray kSurvivorText = lookText({{"SplitToningHighlightHue", 40}});

// Runs inSql on the file in a child process that is killed (SIGKILL) before it commits, with a
// page cache so small that the transaction's pages are already in the file: what a crash in the
// middle of a write leaves. True when the child died that way and left its journal.
bool killWriterMidTransaction(const QString& inFile, const char* inSql)
{
    const QByteArray path = inFile.toUtf8();
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
            && sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK
            && sqlite3_exec(db, inSql, nullptr, nullptr, nullptr) == SQLITE_OK)
            raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && QFile::exists(inFile + "-journal");
}

// The SQLite statement of a raw connection, for setting up files the way others leave them.
bool runSql(const QString& inFile, const char* inSql)
{
    sqlite3* db = nullptr;
    const bool done = sqlite3_open(inFile.toUtf8().constData(), &db) == SQLITE_OK
                      && sqlite3_exec(db, inSql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

QStringList folderEntries(const QString& inFolder)
{
    return QDir(inFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class KVLookFilesRecoveryTest : public KVLookTest::LookFixture {};

// A finished look survives a writer killed in the middle of changing every entry: the next
// start rolls the journal back and lists the look with its entries as they were. A look file
// that is damaged beyond that is said once, kept, and its name stays taken.
TEST_F(KVLookFilesRecoveryTest, AWriteKilledMidTransactionIsRolledBackAndADamagedLookIsSaidOnce)
{
    makeLookFile("Survivor", 25, kSurvivorText);
    const QString survivor = looksFolder() + "/Survivor.db";
    ASSERT_TRUE(killWriterMidTransaction(survivor, "UPDATE entries SET value = zeroblob(3000), vector = zeroblob(2560)"));
    // Half of the write is in the file: only the journal can put it right.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(survivor.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_READONLY);
        EXPECT_EQ(sqlite3_extended_errcode(db), SQLITE_READONLY_ROLLBACK);
        sqlite3_close(db);
    }
    makeLookFile("Damaged", 3);
    QByteArray damaged = KVTest::readFile(looksFolder() + "/Damaged.db");
    damaged.truncate(damaged.size() / 2);
    ASSERT_TRUE(KVTest::writeFile(looksFolder() + "/Damaged.db", damaged));

    startLooks();
    EXPECT_EQ(lookNames(), QStringList{"Survivor"});
    KVLookDBInfo* look = mLooks->findLook("Survivor");
    ASSERT_NE(look->database(), nullptr);
    EXPECT_TRUE(look->database()->isReadOnly());
    EXPECT_EQ(look->database()->count(), 25);
    int entries = 0;
    EXPECT_EQ(look->database()->forEachValue([&entries](const QByteArray&, const QByteArray& inValue) {
        ++entries;
        return inValue == kSurvivorText ? int(kHXStatusOK) : int(kHXStatusBadInput);
    }), kHXStatusOK);
    EXPECT_EQ(entries, 25);

    // One message for the damaged look, its file as it was, its name not to be had.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxTexts(), QStringList{"The look Damaged can not be loaded, so it is not listed. Its file is kept in the "
                                      "Looks folder: " + QDir::toNativeSeparators(looksFolder())});
    EXPECT_EQ(folderEntries(looksFolder()), (QStringList{"Damaged.db", "Survivor.db"}));
    EXPECT_EQ(KVTest::readFile(looksFolder() + "/Damaged.db"), damaged);
    EXPECT_EQ(mLooks->checkLookName("Damaged"), KVLookCtrlr::NameProblem::Taken);
    EXPECT_EQ(mLooks->learnLook("Damaged", 1, false), kHXStatusBadInput);
    // The rescan after an import does not say it again.
    makeLookFile("Fresh", 1);
    const QString fresh = KVTest::makeTempDir("import") + "/Fresh.db";
    ASSERT_TRUE(QFile::rename(looksFolder() + "/Fresh.db", fresh));
    mBoxes.clear();
    mChosen = QStringList{fresh};
    EXPECT_EQ(mLooks->importLooks(), kHXStatusOK);
    QCoreApplication::processEvents();
    EXPECT_EQ(lookNames(), (QStringList{"Fresh", "Survivor"}));
    EXPECT_TRUE(mBoxes.isEmpty()) << boxTexts().join("\n").toStdString();
}

// At start Kavora removes the temporary files of its imports and new looks and the journals
// whose look file is gone or that no write needs any more; a file it did not make, or a link
// in the place of one, stays.
TEST_F(KVLookFilesRecoveryTest, LeftoversOfKavorasOwnWritesGoAtStartAndForeignFilesStay)
{
    makeLookFile("Kept", 2);
    const QString folder = looksFolder();
    const QString importing = ".import-" + uuid() + ".tmp";
    const QString learning = ".learn-" + uuid() + ".tmp";
    const QStringList leftovers{importing, importing + "-journal", learning, learning + "-wal", learning + "-shm",
                                "Gone.db-journal", "Gone.db-wal", "Kept.db-journal"};
    for (const QString& name : leftovers)
        ASSERT_TRUE(KVTest::writeFile(folder + "/" + name, name == "Kept.db-journal" ? QByteArray() : QByteArray("left over")));

    const QString outside = KVTest::makeTempDir("elsewhere") + "/target";
    ASSERT_TRUE(KVTest::writeFile(outside, "somebody's"));
    QStringList foreign{"notes.txt", "notes.txt-journal", ".import-not-a-uuid.tmp", ".learn-" + uuid() + ".tmp.bak",
                        "Kept.db.bak"};
    for (const QString& name : foreign)
        ASSERT_TRUE(KVTest::writeFile(folder + "/" + name, "foreign"));
    const QString link = ".learn-" + uuid() + ".tmp";
    ASSERT_TRUE(QFile::link(outside, folder + "/" + link));
    foreign << link;
    // Named like Kavora's own, but another user's: only root can make one.
    if (::geteuid() == 0) {
        const QString others = ".import-" + uuid() + ".tmp";
        ASSERT_TRUE(KVTest::writeFile(folder + "/" + others, "another user's"));
        ASSERT_EQ(::chown((folder + "/" + others).toUtf8().constData(), 65534, 65534), 0);
        foreign << others;
    }

    startController();
    EXPECT_EQ(lookNames(), QStringList{"Kept"});
    foreign << "Kept.db";
    foreign.sort();
    EXPECT_EQ(folderEntries(folder), foreign);
    EXPECT_EQ(KVTest::readFile(outside), "somebody's");
}

// An import of a look in WAL mode, and of a WAL file that is no look, leaves nothing beside
// the files either way, and the imported look opens again without WAL files.
TEST_F(KVLookFilesRecoveryTest, ImportingFilesInWalModeLeavesNothingBehind)
{
    startController();
    const QString outside = KVTest::makeTempDir("wal");
    makeLookFile("Walden", 4);
    ASSERT_TRUE(QFile::rename(looksFolder() + "/Walden.db", outside + "/Walden.db"));
    ASSERT_TRUE(runSql(outside + "/Walden.db", "PRAGMA journal_mode = WAL"));
    ASSERT_TRUE(runSql(outside + "/Ledger.db", "PRAGMA journal_mode = WAL; CREATE TABLE ledger(amount)"));
    const QStringList sources = folderEntries(outside);
    ASSERT_EQ(sources, (QStringList{"Ledger.db", "Walden.db"}));

    mChosen = QStringList{outside + "/Ledger.db", outside + "/Walden.db"};
    EXPECT_EQ(mLooks->importLooks(), kHXStatusOK);
    EXPECT_EQ(boxTexts(), QStringList{"The file Ledger.db does not appear to be a look file and can not be imported"});
    EXPECT_EQ(lookNames(), QStringList{"Walden"});
    EXPECT_EQ(mLooks->findLook("Walden")->database()->count(), 4);
    EXPECT_EQ(folderEntries(looksFolder()), QStringList{"Walden.db"});
    EXPECT_EQ(folderEntries(outside), sources);

    // Opened again at the next start, it keeps to a rollback journal.
    mLooks->shutdown();
    delete mLooks;
    mLooks = nullptr;
    mLooks = new KVLookCtrlr;
    gKVCtrlr.mLookCtrlr = mLooks;
    ASSERT_EQ(mLooks->initialize(gKVHostConfig.productKey(), mTaskMgr), kHXStatusOK);
    EXPECT_EQ(lookNames(), QStringList{"Walden"});
    EXPECT_EQ(folderEntries(looksFolder()), QStringList{"Walden.db"});
}

} // namespace
