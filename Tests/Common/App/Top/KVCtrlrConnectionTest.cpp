// The controller meeting the host end to end: the stand-in host runs in process on its own
// thread, the real controller starts on the offscreen platform, and the assertions read the
// host's transcript and state and Kavora's database.

#include "Common/App/KVCtrlr.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/MainWindow/KVWorkspace.h"
#include "Common/App/Cull/KVCullCtrlr.h"
#include "Common/App/Cull/KVCullJob.h"
#include "Common/App/Develop/KVLookSettingKeys.h"
#include "Common/App/Develop/Looks/KVLookCtrlr.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVConstants.h"
#include "Common/App/Support/KVDatabase.h"
#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVLightRoomPresetMgr.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/CBaseCore.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Graphics/HXCoreImageHardwareInfo.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexTabbedWidget.h"
#include "VOVirovuzu/HXImageFormat.h"

#include "FakeLightroom.h"
#include "Support/KVExifTestSupport.h"
#include "Support/KVLinkTestSupport.h"
#include "Support/KVStartupTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QShortcut>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <sys/stat.h>


namespace {

// Limits the waits in this test and also the event loop in runUntilQuit(). A wait ends as soon as
// its condition holds, so the full 15 seconds are spent only when something fails.
constexpr int kWaitMs = 15000;
// Every key of the main window, modifiers counted.
constexpr int kShortcutCount = 28;

// The whole start-up runs before the connection: a longer wait than the link's own tests.
bool waitUntil(const std::function<bool()>& inCondition, int inTimeoutMs = kWaitMs)
{
    return KVLinkTest::waitUntil(inCondition, inTimeoutMs);
}

// Runs the application's own event loop until something quits it; false when the guard
// timer had to end it.
bool runUntilQuit()
{
    // Both signs are needed for a true result: the quit signal was seen and the exit code is 0.
    // The guard timer ends the loop with 99, which tells its exit from a real quit.
    bool aboutToQuit = false;
    QMetaObject::Connection watch =
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&] { aboutToQuit = true; });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(kWaitMs);
    const int code = QCoreApplication::exec();
    // The slot writes to a local variable, so it has to be disconnected before this function
    // returns.
    QObject::disconnect(watch);
    return code == 0 && aboutToQuit;
}

// Searches the window's whole object tree. Before start-up and after shutdown there may be no
// window; the list is then empty instead of a null pointer being followed.
QList<QShortcut*> shortcuts()
{
    return gKVCtrlr.mMainWindow ? gKVCtrlr.mMainWindow->findChildren<QShortcut*>() : QList<QShortcut*>();
}

// Gives null when there is no main window. The callers use the result directly, so call it only
// between startup() and shutdown().
KVMainWindow* mainWindow()
{
    return qobject_cast<KVMainWindow*>(gKVCtrlr.mMainWindow);
}

// A cull job that holds the store, as the second stage and the face jobs do: from its worker
// thread it writes and reads the store it was given until it sees its cancel. One that ignores
// its cancel plays a job stuck in a long call: it goes on until released.
class StoreJob : public KVCullJob {
public:
    explicit StoreJob(KVDatabase* inStore, bool inIgnoreCancel = false) : mStore(inStore), mIgnoreCancel(inIgnoreCancel) {}

    int run() override
    {
        for (int i = 0;; ++i) {
            if (isCanceled()) {
                mSawCancel.store(true);
                if (!mIgnoreCancel || mReleased.load())
                    break;
            }
            const QString key = QStringLiteral("job-test-%1").arg(i);
            QJsonDocument back;
            if (mStore->writeJson(key, QJsonDocument(QJsonObject{{"i", i}})) != kHXStatusOK ||
                mStore->readJson(key, back).first != kHXStatusOK)
                ++mFailures;
            ++mWrites;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return kHXStatusCancelled;
    }
    int workCount() override { return 1; }

    KVDatabase* const mStore;
    const bool mIgnoreCancel;
    std::atomic<int> mWrites{0};
    std::atomic<int> mFailures{0};
    std::atomic<bool> mSawCancel{false};
    std::atomic<bool> mReleased{false};
};

// How many of the job's keys a store holds.
int jobKeys(KVDatabase* inStore)
{
    int found = 0;
    for (int i = 0; i < 100000; ++i) {
        QJsonDocument value;
        if (!inStore->readJson(QStringLiteral("job-test-%1").arg(i), value).second)
            break;
        ++found;
    }
    return found;
}

class KVCtrlrConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The preset table outlives a connection; each test starts from what its host reports.
        KVLightRoomPresetMgr::shared().presets().clear();
        // A ports file left from an earlier run would look like a host's offer to connect,
        // although nobody listens on those ports any more.
        QFile::remove(KVCtrlr::portsFilePath().path());
        mOptions.catalogDir = KVTest::makeTempDir(QStringLiteral("catalog"));
    }

    void TearDown() override
    {
        gKVCtrlr.shutdown();
        gKVCtrlr.mJobWaitMs = KVCtrlr::kShutdownJobWaitMs;
        mHost.reset();
        QFile::remove(KVCtrlr::portsFilePath().path());
    }

    // Worked out from mOptions on each call, so it follows when a test gives a case its own
    // catalog folder.
    HXQtPath dataFolder() const { return HXQtPath(mOptions.catalogDir).child(QStringLiteral("Kavora")); }

    // Starts the host and the controller and waits until the connection sequence has run
    // (whether or not it got to its end).
    // inBeforeConnect runs once the controller has started, before the link can complete.
    void startAndConnect(const std::function<void(fakelr::FakeLightroom&)>& inPrepareHost = {},
                         const std::function<void()>& inBeforeConnect = {})
    {
        mHost = std::make_unique<fakelr::FakeLightroom>(mOptions);
        // Scripted replies and faults go in before the host starts, so that they already apply to
        // the first command of the connection sequence.
        if (inPrepareHost)
            inPrepareHost(*mHost);
        ASSERT_TRUE(mHost->start()) << mHost->errorString().toStdString();
        ASSERT_EQ(gKVCtrlr.startup(), kHXStatusOK);
        if (inBeforeConnect)
            inBeforeConnect();
        // Connected after the controller's own slot, so it counts once the sequence has
        // returned; every reconnection counts too.
        mSequences = 0;
        // The connection belongs to this mPluginAPI and ends with it, so it is made anew for each
        // start of the controller.
        QObject::connect(gKVCtrlr.mPluginAPI, &KVPluginAPI::connectionComplete, gKVCtrlr.mPluginAPI,
                         [this] { ++mSequences; });
        ASSERT_TRUE(waitUntil([&] { return mSequences == 1; }));
    }

    int boxCount(const QString& inTitle) const
    {
        int count = 0;
        for (const HalvexMessageBox::Request& r : mBoxes)
            count += r.title == inTitle ? 1 : 0;
        return count;
    }

    // True only when both tabs are enabled. A false result therefore means that at least one of
    // them is disabled, not necessarily both.
    bool viewsEnabled() const
    {
        HalvexTabbedWidget* tabs = mainWindow()->tabbedWidget();
        return tabs->tabWidget(kKVTabCull)->isEnabled() && tabs->tabWidget(kKVTabDevelop)->isEnabled();
    }

    // Gives -1 when the lookup fails, when there is no record, and when the record has no numeric
    // version, as with an empty object. The database must be open, so the tests check mDatabase
    // for null first.
    int storedVersion() const
    {
        QJsonDocument record;
        const KVDatabase::LookupResult found = gKVCtrlr.mDatabase->readJson(KVDatabase::versionKey(), record);
        return found.first == kHXStatusOK && found.second ? record.object().value("version").toInt(-1) : -1;
    }

    // Used when the host is made, so changes have to come before startAndConnect().
    fakelr::FakeLightroom::Options mOptions;
    std::unique_ptr<fakelr::FakeLightroom> mHost;
    int mSequences = 0;   // connection sequences run since startAndConnect
    KVTest::StartupEnvironment mStartup;
    // Refers into mStartup and so has to be declared after it, since members are initialized in
    // the order of their declaration.
    QVector<HalvexMessageBox::Request>& mBoxes = mStartup.mBoxes;
};

} // namespace

// The host's module picks the tab: "develop" selects Develop and "library" selects Cull. "map" has
// no tab of its own, so the selection made by start-up has to survive the connection.
TEST_F(KVCtrlrConnectionTest, ConnectsOpensTheDatabaseBesideTheCatalogAndFollowsTheModule)
{
    struct Case {
        const char* module;
        QString expectedTab;   // empty: the selection start-up made stays
    };
    const Case cases[] = {{"develop", kKVTabDevelop}, {"library", kKVTabCull}, {"map", QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // A fresh catalog folder per case means that the database is created anew each time,
        // beside that catalog.
        mOptions.catalogDir = KVTest::makeTempDir(QStringLiteral("catalog"));
        QString tabBefore;
        HXLogCapture capture;
        // The tab is read after start-up but before the link is complete. Read any later, it could
        // already be the result of the connection, and the "map" case would compare the tab with
        // itself.
        startAndConnect([&](fakelr::FakeLightroom& ioHost) { ioHost.setModuleName(QString::fromLatin1(c.module)); },
                        [&] { tabBefore = mainWindow()->tabbedWidget()->selectedTabKey(); });
        EXPECT_EQ(mainWindow()->tabbedWidget()->selectedTabKey(), c.expectedTab.isEmpty() ? tabBefore : c.expectedTab);
        EXPECT_TRUE(viewsEnabled());
        EXPECT_EQ(shortcuts().size(), kShortcutCount);
        EXPECT_TRUE(mHost->state().value("periodic_started").toBool());
        EXPECT_EQ(gKVCtrlr.mDataFolder, dataFolder());
        // The store is a directory, not a single file, despite its name.
        EXPECT_TRUE(dataFolder().child(QStringLiteral("Kavora.db")).isDirectory());
        ASSERT_NE(gKVCtrlr.mDatabase, nullptr);
        EXPECT_EQ(storedVersion(), KVDatabase::kVersion);
        EXPECT_NE(gKVCtrlr.mToolbox, nullptr);
        EXPECT_TRUE(mBoxes.isEmpty());
        EXPECT_TRUE(capture.events().isEmpty());
        gKVCtrlr.shutdown();
        mHost.reset();
    }
}

// The folder beside the catalog holds the user's analyses and the faces of their photos: it is
// the user's alone whatever the umask, also when an older version made it more open.
TEST_F(KVCtrlrConnectionTest, TheFolderBesideTheCatalogAndTheLooksAreTheUsersAlone)
{
    const HXQtPath store = dataFolder().child(QStringLiteral("Kavora.db"));
    {
        auto older = HXRef<KVDatabase>::make();
        ASSERT_TRUE(QDir().mkpath(dataFolder().path()));
        ASSERT_EQ(older->openDatabase(store), kHXStatusOK);
        older->closeDatabase();
    }
    for (const QString& path : QDir(store.path()).entryList(QDir::Files))
        QFile::setPermissions(store.child(path).path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QFile::setPermissions(dataFolder().path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                   QFileDevice::ReadOther | QFileDevice::ExeOther);
    {
        KVTest::PermissiveUmask umask;
        startAndConnect();
    }
    ASSERT_NE(gKVCtrlr.mDatabase, nullptr);
    ASSERT_TRUE(gKVCtrlr.mDatabase->isOpen());
    int files = 0;
    QDirIterator it(dataFolder().path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo item(it.next());
        EXPECT_EQ(KVTest::fileMode(item.filePath()), item.isDir() ? 0700 : 0600) << item.filePath().toStdString();
        files += item.isFile() ? 1 : 0;
    }
    EXPECT_GT(files, 3);
    EXPECT_EQ(KVTest::fileMode(dataFolder().path()), 0700);
    EXPECT_EQ(KVTest::fileMode(gKVCtrlr.mLookCtrlr->looksFolder().path()), 0700);
}

// What keeps the store from opening is judged as for a user, also when the test runs as root
// (the checks run on a thread without root's capabilities), and named to the user.
TEST_F(KVCtrlrConnectionTest, AStoreThatCannotOpenNamesTheFolderAndWhy)
{
    const HXQtPath catalogFolder(KVTest::makeTempDir(QStringLiteral("catalog")));
    const HXQtPath data = catalogFolder.child(QStringLiteral("Kavora"));
    const HXQtPath store = data.child(QStringLiteral("Kavora.db"));
    const auto setMode = [](const HXQtPath& inPath, QFileDevice::Permissions inMode) { QFile::setPermissions(inPath.path(), inMode); };
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions writable = readOnly | QFileDevice::WriteOwner;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> restore;
        HXQtPath named;       // the folder the message names
        QString why;          // and the reason it gives
    };
    const Case cases[] = {
        {"Kavora.db is a regular file",
         [&] {
             ASSERT_TRUE(QDir().mkpath(data.path()));
             QFile file(store.path());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("not a store");
         },
         [&] { QFile::remove(store.path()); }, store, QStringLiteral("is a file, not a folder")},
        {"the Kavora folder may not be written",
         [&] {
             ASSERT_TRUE(QDir().mkpath(data.path()));
             setMode(data, readOnly);
         },
         [&] { setMode(data, writable); }, store, QStringLiteral("Permission denied")},
        {"Kavora.db may not be written",
         [&] {
             ASSERT_TRUE(QDir().mkpath(store.path()));
             setMode(store, readOnly);
         },
         [&] {
             setMode(store, writable);
             QDir(store.path()).removeRecursively();
         },
         store, QStringLiteral("Permission denied")},
        {"the catalog's folder may not be written",
         [&] {
             QDir(data.path()).removeRecursively();
             setMode(catalogFolder, readOnly);
         },
         [&] { setMode(catalogFolder, writable); }, data, QStringLiteral("Permission denied")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto database = HXRef<KVDatabase>::make();
        int status = kHXStatusOK;
        QString problem;
        const bool ran = KVTest::runAsUnprivileged([&] { status = KVCtrlr::openStore(data, database.get(), problem); });
        c.restore();
        ASSERT_TRUE(ran);
        EXPECT_NE(status, kHXStatusOK);
        EXPECT_FALSE(database->isOpen());
        EXPECT_TRUE(problem.contains(c.named.path())) << problem.toStdString();
        EXPECT_TRUE(problem.contains(c.why)) << problem.toStdString();
    }
    // With the way clear the same call opens it.
    auto database = HXRef<KVDatabase>::make();
    QString problem;
    EXPECT_EQ(KVCtrlr::openStore(data, database.get(), problem), kHXStatusOK);
    EXPECT_TRUE(problem.isEmpty());
    database->closeDatabase();
}

// A store that cannot open is no failure of the link: the link stays up and the tabs work, the
// window says what is wrong and where, nothing is stored, and nothing reconnects in a loop.
TEST_F(KVCtrlrConnectionTest, AStoreThatCannotOpenIsSaidInTheWindowAndTheLinkStaysUp)
{
    mOptions.rewritePortsFileOnDisconnect = true;   // a loss would reconnect at once
    const HXQtPath store = dataFolder().child(QStringLiteral("Kavora.db"));
    ASSERT_TRUE(QDir().mkpath(dataFolder().path()));
    {
        QFile file(store.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a store");
    }
    bool lost = false;
    startAndConnect({}, [&] {
        QObject::connect(gKVCtrlr.mPluginAPI, &KVPluginAPI::connectionLost, gKVCtrlr.mPluginAPI, [&] { lost = true; });
    });
    EXPECT_TRUE(gKVCtrlr.mPluginAPI->isConnected());
    EXPECT_TRUE(viewsEnabled());
    EXPECT_EQ(shortcuts().size(), kShortcutCount);
    EXPECT_EQ(gKVCtrlr.mDatabase, nullptr);
    const QString line = mainWindow()->linkStatus();
    EXPECT_TRUE(line.startsWith(QStringLiteral("The analysis database beside the catalog cannot be opened"))) << line.toStdString();
    EXPECT_TRUE(line.contains(store.path())) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("is a file, not a folder"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("connection"))) << line.toStdString();
    EXPECT_TRUE(mBoxes.isEmpty());
    // Nothing tries again on its own: no loss, one sequence, the catalog asked once.
    waitUntil([] { return false; }, 2500);
    EXPECT_FALSE(lost);
    EXPECT_EQ(mSequences, 1);
    EXPECT_EQ(KVLinkTest::commandNames(*mHost).count(QStringLiteral("get_catalog_path")), 1);
    // Culling keeps nothing: no store is handed to it, and its folder's analysis is none.
    EXPECT_EQ(gKVCtrlr.mCullCtrlr->mAnalysis.get(), nullptr);
    // Once what was in the way is gone, coming back to the window opens it.
    ASSERT_TRUE(QFile::remove(store.path()));
    emit mainWindow()->activated();
    ASSERT_NE(gKVCtrlr.mDatabase, nullptr);
    EXPECT_TRUE(gKVCtrlr.mDatabase->isOpen());
    EXPECT_EQ(storedVersion(), KVDatabase::kVersion);
    EXPECT_TRUE(mainWindow()->linkStatus().isEmpty()) << mainWindow()->linkStatus().toStdString();
    EXPECT_TRUE(gKVCtrlr.storeProblem().isEmpty());
    EXPECT_EQ(mSequences, 1);
}

// The host reconnects with another catalog while a cull job uses the store from its worker: the
// job is cancelled and has ended before the store closes, what it wrote is in the old catalog's
// store only, and a job that does not end in time keeps an open store and has its result
// dropped, never reaching the new catalog's store.
TEST_F(KVCtrlrConnectionTest, AJobRunningThroughAReconnectionToAnotherCatalogEndsBeforeTheStoreCloses)
{
    mOptions.rewritePortsFileOnDisconnect = true;
    const QString otherCatalogs = KVTest::makeTempDir(QStringLiteral("others"));
    auto catalogAnswer = std::make_shared<QString>();
    startAndConnect([&](fakelr::FakeLightroom& ioHost) {
        *catalogAnswer = ioHost.catalogPath();
        ioHost.setReplyHandler(QStringLiteral("get_catalog_path"),
                               [catalogAnswer](const QJsonObject&) { return QJsonValue(QJsonObject{{"path", *catalogAnswer}}); });
    });
    gKVCtrlr.mJobWaitMs = 2000;
    struct Case {
        const char* name;
        bool stuck;
    };
    for (const Case& c : {Case{"a job that sees its cancel", false}, Case{"a job that does not end in time", true}}) {
        SCOPED_TRACE(c.name);
        KVDatabase* oldStore = gKVCtrlr.mDatabase;
        ASSERT_NE(oldStore, nullptr);
        const HXQtPath oldFolder = gKVCtrlr.mDataFolder;
        auto job = HXRef<StoreJob>::make(oldStore, c.stuck);
        KVCullCtrlr* cull = gKVCtrlr.mCullCtrlr;
        ASSERT_EQ(cull->submitJob(job.get(), QStringLiteral("Store test"), cull->mClientID), kHXStatusOK);
        ASSERT_TRUE(waitUntil([&] { return job->mWrites.load() > 20; }));

        // The host now has another catalog open, and offers a new connection.
        const QString other = otherCatalogs + QStringLiteral("/%1").arg(c.stuck ? "Stuck" : "Clean");
        ASSERT_TRUE(QDir().mkpath(other));
        {
            QFile catalog(other + QStringLiteral("/Other.lrcat"));
            ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
        }
        *catalogAnswer = other + QStringLiteral("/Other.lrcat");
        HXLogCapture capture;
        const int sequences = mSequences;
        // A closed command socket is found out by the reply's time-out: a short one.
        gKVCtrlr.mPluginAPI->setReplyTimeoutMs(1000);
        mHost->closeSocket(fakelr::Socket::Command);
        // The next command finds the connection gone.
        EXPECT_NE(gKVCtrlr.setRating(2), kHXStatusOK);
        ASSERT_TRUE(waitUntil([&] { return mSequences == sequences + 1; }));

        EXPECT_EQ(gKVCtrlr.mDataFolder, HXQtPath(other).child(QStringLiteral("Kavora")));
        ASSERT_NE(gKVCtrlr.mDatabase, nullptr);
        EXPECT_NE(gKVCtrlr.mDatabase, oldStore);
        EXPECT_TRUE(job->mSawCancel.load());
        if (!c.stuck) {
            // Ended and taken off the map before the store closed: it never met a closed store.
            EXPECT_TRUE(cull->mJobs.isEmpty());
            EXPECT_FALSE(oldStore->isOpen());
        } else {
            // Still running on the old store, which stays open for it.
            EXPECT_TRUE(oldStore->isOpen());
            EXPECT_GE(capture.countStatus(kHXStatusTimeout), 1);
            const int before = job->mWrites.load();
            ASSERT_TRUE(waitUntil([&] { return job->mWrites.load() > before + 5; }));
            job->mReleased.store(true);
            ASSERT_TRUE(waitUntil([&] { return cull->mJobs.isEmpty(); }));
            EXPECT_TRUE(capture.contains(QStringLiteral("Dropped the late result of cull job")));
        }
        EXPECT_EQ(job->mFailures.load(), 0);
        // Its writes are in the old catalog's store only.
        EXPECT_EQ(jobKeys(gKVCtrlr.mDatabase), 0);
        auto reopened = HXRef<KVDatabase>::make();
        oldStore->closeDatabase();
        ASSERT_EQ(reopened->openDatabase(oldFolder.child(QStringLiteral("Kavora.db"))), kHXStatusOK);
        EXPECT_EQ(jobKeys(reopened.get()), job->mWrites.load());
        reopened->closeDatabase();
        EXPECT_TRUE(viewsEnabled());
    }
}

// The stored version has to match exactly: a newer store is reset just like an older one, and a
// record without a version member counts as out of date too.
TEST_F(KVCtrlrConnectionTest, AStoreOfAnotherVersionIsResetOnceTheUserWasTold)
{
    struct Case {
        const char* name;
        QJsonObject record;
    };
    const Case cases[] = {{"older", QJsonObject{{"version", 13}}},
                          {"newer", QJsonObject{{"version", 15}}},
                          {"no version member", QJsonObject{}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mOptions.catalogDir = KVTest::makeTempDir(QStringLiteral("catalog"));
        mBoxes.clear();
        {
            // Prepares a store as an earlier session would have left it. The folder has to exist
            // before the store is opened, and the store is closed again before the controller
            // opens it. The "develop-photo" record serves as a marker for the check after the
            // reset.
            auto store = HXRef<KVDatabase>::make();
            ASSERT_EQ(dataFolder().createDirectory(), kHXStatusOK);
            ASSERT_EQ(store->openDatabase(dataFolder().child(QStringLiteral("Kavora.db"))), kHXStatusOK);
            ASSERT_EQ(store->writeJson(KVDatabase::versionKey(), QJsonDocument(c.record)), kHXStatusOK);
            ASSERT_EQ(store->writeJson(QStringLiteral("develop-photo"), QJsonDocument(QJsonObject{{"a", 1}})), kHXStatusOK);
            store->closeDatabase();
        }
        startAndConnect();
        EXPECT_EQ(boxCount(QStringLiteral("Database out of date")), 1);
        // Together with the count above this shows that no other box came up, and it makes the
        // at(0) calls below valid.
        ASSERT_EQ(mBoxes.size(), 1);
        EXPECT_EQ(mBoxes.at(0).text, QStringLiteral("The Kavora database is out of date, it will be reset."));
        EXPECT_EQ(mBoxes.at(0).parent, gKVCtrlr.mMainWindow);
        ASSERT_NE(gKVCtrlr.mDatabase, nullptr);
        EXPECT_EQ(storedVersion(), KVDatabase::kVersion);
        QJsonDocument old;
        // The marker is gone, so the reset emptied the store instead of only writing the current
        // version into it.
        EXPECT_FALSE(gKVCtrlr.mDatabase->readJson(QStringLiteral("develop-photo"), old).second);
        EXPECT_EQ(shortcuts().size(), kShortcutCount);
        gKVCtrlr.shutdown();
        mHost.reset();
    }
}

TEST_F(KVCtrlrConnectionTest, CatalogPathIsCheckedBeforeAnythingIsWritten)
{
    const QString folder = KVTest::makeTempDir(QStringLiteral("paths"));
    QFile catalog(folder + "/Real.lrcat");
    ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
    catalog.close();
    struct Case {
        const char* name;
        QString path;
        int status;
    };
    const Case cases[] = {{"existing catalog", folder + "/Real.lrcat", kHXStatusOK},
                          {"empty", QString(), kHXStatusBadInput},
                          {"relative", QStringLiteral("Real.lrcat"), kHXStatusBadInput},
                          {"missing file", folder + "/Gone.lrcat", kHXStatusBadInput},
                          {"a folder", folder, kHXStatusBadInput},
                          {"through its parent", folder + "/../" + QFileInfo(folder).fileName() + "/Real.lrcat",
                           kHXStatusOK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HXQtPath data;
        EXPECT_EQ(KVCtrlr::dataFolderForCatalog(HXQtPath(c.path), data), c.status);
        EXPECT_EQ(data.isEmpty(), c.status != kHXStatusOK);
        if (c.status == kHXStatusOK) {
            EXPECT_EQ(data.path(), QDir::cleanPath(folder) + "/Kavora");
        }
    }
    // Whether Kavora may write beside the catalog is the store's matter, not the host's word.
    {
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        HXQtPath data;
        int status = -1;
        const bool ran = KVTest::runAsUnprivileged(
            [&] { status = KVCtrlr::dataFolderForCatalog(HXQtPath(folder + "/Real.lrcat"), data); });
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(ran);
        EXPECT_EQ(status, kHXStatusOK);
        EXPECT_EQ(data.path(), QDir::cleanPath(folder) + "/Kavora");
    }

    // End to end: a host that names a made-up catalog stops the sequence before the data
    // folder; the views stay disabled and nothing is written.
    HXLogCapture capture;
    startAndConnect([&](fakelr::FakeLightroom& ioHost) {
        ioHost.setReply(QStringLiteral("get_catalog_path"), QJsonObject{{"path", mOptions.catalogDir + "/../Elsewhere.lrcat"}});
    });
    EXPECT_GE(capture.countStatus(kHXStatusBadInput), 2);
    EXPECT_FALSE(viewsEnabled());
    EXPECT_EQ(gKVCtrlr.mDatabase, nullptr);
    EXPECT_TRUE(shortcuts().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(mOptions.catalogDir).absolutePath() + "/Kavora"));
}

TEST_F(KVCtrlrConnectionTest, MissingPresetsAreShownTheRestRunsAndThenKavoraQuits)
{
    const QString missing = KVLightRoomPresetMgr::requiredPresetNames().first();
    // Takes the name from the manager's own list, so the test stays valid when the required
    // presets change.
    mOptions.omittedPresets = {missing};
    // The host is running before startup(), so the link warning does not come up. That warning has
    // the title "Kavora" too, and would otherwise add to the count below.
    mHost = std::make_unique<fakelr::FakeLightroom>(mOptions);
    ASSERT_TRUE(mHost->start());
    ASSERT_EQ(gKVCtrlr.startup(), kHXStatusOK);
    // The quit is queued for the application's event loop, so the connection runs inside it.
    EXPECT_TRUE(runUntilQuit());
    // The missing preset does not stop the sequence: the views, the database, the shortcuts and
    // the periodic work are all there when the application quits.
    ASSERT_EQ(boxCount(QStringLiteral("Kavora")), 1);
    EXPECT_EQ(mBoxes.at(0).text, QStringLiteral("Missing Presets"));
    EXPECT_TRUE(mBoxes.at(0).informativeText.contains(missing));
    EXPECT_TRUE(viewsEnabled());
    EXPECT_NE(gKVCtrlr.mDatabase, nullptr);
    EXPECT_EQ(shortcuts().size(), kShortcutCount);
    EXPECT_TRUE(mHost->state().value("periodic_started").toBool());
}

TEST_F(KVCtrlrConnectionTest, ClosingTheHostsMessageSocketQuitsAndShutsDownCleanly)
{
    startAndConnect();
    ASSERT_EQ(shortcuts().size(), kShortcutCount);
    // Started only after the connection is up, so that just the entries about the closing are
    // judged.
    HXLogCapture capture;
    // Losing the message socket is taken as Lightroom quitting and ends the application, unlike
    // the loss of the reply or command socket, after which Kavora waits for a new offer.
    mHost->closeSocket(fakelr::Socket::Message);
    EXPECT_TRUE(runUntilQuit());
    EXPECT_EQ(gKVCtrlr.shutdown(), kHXStatusOK);
    EXPECT_EQ(gKVCtrlr.mPluginAPI, nullptr);
    EXPECT_EQ(gKVCtrlr.mDatabase, nullptr);
    // A host that quits is the normal end of a session: information, not an error.
    EXPECT_TRUE(capture.contains(QStringLiteral("[INFO] Lightroom closed the message connection")));
    EXPECT_TRUE(capture.events().isEmpty());
}

// The host answers slowly or not at all while the user presses keys: the keys are dropped,
// not queued behind the wait, so a stalled host costs one time-out, not one per key.
TEST_F(KVCtrlrConnectionTest, KeysPressedWhileTheHostIsSlowAreDroppedAndAStallCostsOneTimeOut)
{
    constexpr int kTimeoutSeconds = 3;
    KVSettings::sharedInstance()->setValue(kKVSettingLinkReplyTimeout, kTimeoutSeconds);
    struct Case {
        const char* name;
        fakelr::Fault fault;
        int status;
        QStringList commands;   // what the host receives for the one key and the three pressed meanwhile
    };
    const Case cases[] = {
        {"slow", fakelr::Fault::delayed(KVPluginAPI::kReplyWaitNoticeMs + 1000).once(), kHXStatusOK,
         {"get_looks", "apply_values"}},
        {"stalled", fakelr::Fault::stalled(), kHXStatusTimeout, {"get_looks"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mOptions.catalogDir = KVTest::makeTempDir(QStringLiteral("catalog"));
        startAndConnect();
        EXPECT_EQ(gKVCtrlr.mPluginAPI->replyTimeoutMs(), kTimeoutSeconds * 1000);
        mainWindow()->activateWindow();
        ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() == mainWindow(); }));
        mHost->setReply(QStringLiteral("get_looks"), QJsonObject{{"infos", QJsonArray{QJsonObject{{"uuid", "t1"}}}}});
        mHost->setFault(QStringLiteral("get_looks"), c.fault);
        const int from = int(mHost->receivedLines().size());
        QString statusDuringWait;
        bool busyCursor = false;
        QTimer::singleShot(KVPluginAPI::kReplyWaitNoticeMs + 400, mainWindow(), [&] {
            statusDuringWait = mainWindow()->linkStatus();
            busyCursor = QGuiApplication::overrideCursor() != nullptr;
            for (Qt::Key key : {Qt::Key_4, Qt::Key_P, Qt::Key_Right})
                QTest::keyClick(mainWindow(), key);
        });
        HXLogCapture capture;
        HXLogFlush();
        const QString logPath = KVTest::makeTempDir(QStringLiteral("log")) + QStringLiteral("/Kavora.log");
        auto logFile = std::make_shared<HXLogFileSink>(logPath);
        HXLogAddSink(logFile);
        QElapsedTimer elapsed;
        elapsed.start();
        QTest::keyClick(mainWindow(), Qt::Key_3);
        // Whatever was left queued would run here.
        waitUntil([] { return false; }, 500);
        HXLogFlush();
        HXLogRemoveSink(logFile);
        EXPECT_LT(elapsed.elapsed(), 2 * kTimeoutSeconds * 1000);   // one time-out, not four
        EXPECT_EQ(KVLinkTest::commandNames(*mHost, from), c.commands);
        EXPECT_TRUE(capture.contains(QStringLiteral("Ignored 3 key press(es)")));
        EXPECT_FALSE(capture.contains(QStringLiteral("not sent")));
        EXPECT_TRUE(statusDuringWait.startsWith(QStringLiteral("Waiting for Lightroom Classic")));
        EXPECT_TRUE(busyCursor);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        if (c.status == kHXStatusOK) {
            EXPECT_TRUE(capture.events().isEmpty());
            EXPECT_TRUE(mainWindow()->linkStatus().isEmpty());
            EXPECT_TRUE(gKVCtrlr.mPluginAPI->isConnected());
        } else {
            EXPECT_GE(capture.countStatus(c.status), 1);
            // One time-out is one entry in the log file, naming the command, where the status
            // arose and each level that passed it up.
            const QStringList errors = QString::fromUtf8(KVTest::readFile(logPath)).split(QLatin1Char('\n')).filter(QStringLiteral("[ERROR]"));
            ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(errors.first().contains(QStringLiteral("did not answer \"get_looks\""))) << errors.first().toStdString();
            EXPECT_TRUE(errors.first().contains(QStringLiteral("passed up through"))) << errors.first().toStdString();
            EXPECT_TRUE(errors.first().contains(QStringLiteral("KVCtrlrShortcuts.cpp"))) << errors.first().toStdString();
            EXPECT_TRUE(mainWindow()->linkStatus().startsWith(QStringLiteral("The connection to Lightroom Classic was lost")));
        }
        mHost->clearFaults();
        gKVCtrlr.shutdown();
        mHost.reset();
    }
    KVSettings::sharedInstance()->mSettings->remove(KVSettings::key(kKVSettingLinkReplyTimeout));
}

TEST_F(KVCtrlrConnectionTest, ALostLinkIsShownInTheWindowAndTheNextOfferReconnects)
{
    mOptions.rewritePortsFileOnDisconnect = true;   // the plug-in's Start command, at once
    startAndConnect();
    gKVCtrlr.mPluginAPI->setReplyTimeoutMs(1000);
    KVDatabase* database = gKVCtrlr.mDatabase;
    struct Case {
        const char* name;
        std::function<void()> kill;
    };
    // This case only arms the fault: the reply socket closes when "get_looks" arrives, which the
    // setRating() call below sends. The other case closes its socket at once. Either way that
    // setRating() call fails.
    const Case cases[] = {
        {"reply socket", [&] { mHost->setFault(QStringLiteral("get_looks"), fakelr::Fault::closing(fakelr::Socket::Reply).once()); }},
        {"command socket", [&] { mHost->closeSocket(fakelr::Socket::Command); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the link is cut, so the wait further down looks for exactly one more
        // sequence, whichever case is running.
        const int sequences = mSequences;
        bool sawLost = false;
        QMetaObject::Connection watch = QObject::connect(gKVCtrlr.mPluginAPI, &KVPluginAPI::connectionLost, [&] {
            sawLost = true;
        });
        c.kill();
        EXPECT_NE(gKVCtrlr.setRating(2), kHXStatusOK);
        // While it is down the window says so, and nothing offers to act on Lightroom.
        ASSERT_TRUE(waitUntil([&] { return sawLost; }));
        // The slot refers to sawLost, which lives only in this pass of the loop.
        QObject::disconnect(watch);
        // From here to the next waitUntil() nothing returns to the event loop, so the reconnection
        // cannot change the window between these checks.
        EXPECT_TRUE(mainWindow()->linkStatus().startsWith(QStringLiteral("The connection to Lightroom Classic was lost")));
        EXPECT_FALSE(viewsEnabled());
        for (QShortcut* s : shortcuts())
            EXPECT_FALSE(s->isEnabled());
        // Then the plug-in offers a connection again, and the sequence runs again.
        ASSERT_TRUE(waitUntil([&] { return mSequences == sequences + 1; }));
        EXPECT_TRUE(mainWindow()->linkStatus().isEmpty());
        EXPECT_TRUE(viewsEnabled());
        // The same number as before, so reconnecting has not added a second set of shortcuts.
        EXPECT_EQ(shortcuts().size(), kShortcutCount);
        for (QShortcut* s : shortcuts())
            EXPECT_TRUE(s->isEnabled());
        EXPECT_EQ(gKVCtrlr.mDatabase, database);   // the same catalog: the open store stays
        EXPECT_EQ(gKVCtrlr.setRating(2), kHXStatusOK);
    }
    // No box was shown: a modal one would hold up the reconnection.
    EXPECT_TRUE(mBoxes.isEmpty());
}

TEST_F(KVCtrlrConnectionTest, AConnectionSequenceThatFailedIsToldAndTriedAgainOnTheNextOffer)
{
    struct Case {
        const char* name;
        std::function<void(fakelr::FakeLightroom&)> breakOnce;
    };
    const Case cases[] = {
        {"a made-up catalog path", [this](fakelr::FakeLightroom& ioHost) {
             // The handler outlives this function and counts its calls in the shared integer. The
             // first call finds 0 and answers with the bad path; the second finds 1 and, like
             // those after it, gives the real one.
             auto answered = std::make_shared<int>(0);
             const QString real = ioHost.catalogPath();
             const QString bad = mOptions.catalogDir + QStringLiteral("/../Elsewhere.lrcat");
             ioHost.setReplyHandler(QStringLiteral("get_catalog_path"), [answered, real, bad](const QJsonObject&) {
                 return QJsonValue(QJsonObject{{"path", (*answered)++ == 0 ? bad : real}});
             });
         }},
        {"a time-out", [](fakelr::FakeLightroom& ioHost) {
             // The fault applies once, so the first sequence times out at this command and the
             // next one gets its answer.
             ioHost.setFault(QStringLiteral("get_view_info"), fakelr::Fault::stalled().once());
         }},
    };
    // One second keeps the stalled case short.
    KVSettings::sharedInstance()->setValue(kKVSettingLinkReplyTimeout, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mOptions.catalogDir = KVTest::makeTempDir(QStringLiteral("catalog"));
        mOptions.rewritePortsFileOnDisconnect = true;
        QStringList statuses;
        // Returns after the first, failed sequence. The slot is connected before the link can
        // complete, so the first loss is not missed, and it keeps the window's text from that
        // moment, because a successful reconnection clears it.
        startAndConnect(c.breakOnce, [&] {
            QObject::connect(gKVCtrlr.mPluginAPI, &KVPluginAPI::connectionLost, gKVCtrlr.mPluginAPI,
                             [&] { statuses << mainWindow()->linkStatus(); });
        });
        // The first sequence stopped: the user is told, the tabs wait.
        ASSERT_TRUE(waitUntil([&] { return !statuses.isEmpty(); }));
        EXPECT_TRUE(statuses.first().startsWith(QStringLiteral("Kavora could not finish connecting")));
        // The next offer runs it again, to its end.
        ASSERT_TRUE(waitUntil([&] { return mSequences == 2; }));
        EXPECT_TRUE(viewsEnabled());
        EXPECT_TRUE(mainWindow()->linkStatus().isEmpty());
        EXPECT_EQ(shortcuts().size(), kShortcutCount);
        // The folder comes from the real catalog path of the second answer; nothing of the made-up
        // one is left.
        EXPECT_EQ(gKVCtrlr.mDataFolder, dataFolder());
        ASSERT_NE(gKVCtrlr.mDatabase, nullptr);
        EXPECT_EQ(storedVersion(), KVDatabase::kVersion);
        gKVCtrlr.shutdown();
        mHost.reset();
    }
    KVSettings::sharedInstance()->mSettings->remove(KVSettings::key(kKVSettingLinkReplyTimeout));
}

// A version that cannot be parsed is treated differently from a wrong one: the store is not reset
// but moved to "Kavora.db.damaged", and a new one is opened in its place.
TEST_F(KVCtrlrConnectionTest, ADatabaseWhoseVersionCannotBeReadIsSetAsideAndAFreshOneOpens)
{
    const HXQtPath store = dataFolder().child(QStringLiteral("Kavora.db"));
    {
        auto damaged = HXRef<KVDatabase>::make();
        ASSERT_EQ(dataFolder().createDirectory(), kHXStatusOK);
        ASSERT_EQ(damaged->openDatabase(store), kHXStatusOK);
        // Written as raw bytes because the text is cut off after the colon. writeJson() takes a
        // QJsonDocument and could not produce such a record.
        ASSERT_EQ(damaged->writeBytes(KVDatabase::versionKey().toUtf8(), QByteArrayLiteral("{\"version\":")), kHXStatusOK);
        ASSERT_EQ(damaged->writeJson(QStringLiteral("develop-photo"), QJsonDocument(QJsonObject{{"a", 1}})), kHXStatusOK);
        damaged->closeDatabase();
    }
    startAndConnect();
    // Told in true words, once; the work goes on with a fresh store.
    ASSERT_EQ(mBoxes.size(), 1);
    EXPECT_EQ(mBoxes.at(0).title, QStringLiteral("Database damaged"));
    EXPECT_TRUE(mBoxes.at(0).text.contains(QStringLiteral("Kavora.db.damaged")));
    EXPECT_EQ(boxCount(QStringLiteral("Database out of date")), 0);
    EXPECT_TRUE(viewsEnabled());
    EXPECT_EQ(shortcuts().size(), kShortcutCount);
    ASSERT_NE(gKVCtrlr.mDatabase, nullptr);
    EXPECT_EQ(storedVersion(), KVDatabase::kVersion);
    QJsonDocument old;
    // The marker is missing here but is found below in the store that was set aside, which proves
    // that the two are different stores.
    EXPECT_FALSE(gKVCtrlr.mDatabase->readJson(QStringLiteral("develop-photo"), old).second);
    // The damaged store is kept whole beside the new one, never deleted.
    const HXQtPath aside = dataFolder().child(QStringLiteral("Kavora.db.damaged"));
    ASSERT_TRUE(aside.isDirectory());
    gKVCtrlr.shutdown();
    auto kept = HXRef<KVDatabase>::make();
    ASSERT_EQ(kept->openDatabase(aside), kHXStatusOK);
    EXPECT_TRUE(kept->readJson(QStringLiteral("develop-photo"), old).second);
    kept->closeDatabase();

    // The next start finds a healthy store: no box at all.
    mBoxes.clear();
    mHost.reset();
    // Runs with the same catalog folder, so it opens the store that the first start created.
    startAndConnect();
    EXPECT_TRUE(mBoxes.isEmpty());
    EXPECT_TRUE(viewsEnabled());
}

TEST_F(KVCtrlrConnectionTest, TheLinkWarningClosesItselfWhenTheHostConnects)
{
    // The user leaves the warning open.
    HalvexMessageBox::setResponder([this](const HalvexMessageBox::Request& inRequest) {
        // This responder has to go on recording the requests itself, since boxCount() reads them
        // from mBoxes.
        mBoxes.append(inRequest);
        // A pending answer leaves the box open, as if the user had not reacted yet; boxes with
        // another title are answered with OK.
        return inRequest.title == QStringLiteral("Kavora") ? HalvexMessageBox::Answer::pending()
                                                           : HalvexMessageBox::Answer(QMessageBox::Ok);
    });
    // Without a ports file there is no host to connect to, which is what brings up the warning.
    ASSERT_FALSE(KVCtrlr::portsFilePath().exists());
    // Start-up returns with the box open: nobody has to answer it first.
    ASSERT_EQ(gKVCtrlr.startup(), kHXStatusOK);
    ASSERT_EQ(boxCount(QStringLiteral("Kavora")), 1);
    EXPECT_TRUE(mBoxes.at(0).text.startsWith(QStringLiteral("Communication Link Failed\n\nKavora can not communicate")));
    // The guarded pointer turns null when the box is deleted, so the check after the connection
    // can accept a deleted box as well as a hidden one.
    QPointer<HalvexMessageBox> warning = gKVCtrlr.communicationLinkWarning();
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->parentWidget(), gKVCtrlr.mMainWindow);
    // The window itself says so too, for after the box is gone.
    EXPECT_TRUE(mainWindow()->linkStatus().startsWith(QStringLiteral("Not connected to Lightroom Classic")));

    // This test counts for itself because startAndConnect() would start the host before the
    // controller, and here the host has to come later.
    int sequences = 0;
    QObject::connect(gKVCtrlr.mPluginAPI, &KVPluginAPI::connectionComplete, gKVCtrlr.mPluginAPI, [&] { ++sequences; });
    mHost = std::make_unique<fakelr::FakeLightroom>(mOptions);
    ASSERT_TRUE(mHost->start());
    ASSERT_TRUE(waitUntil([&] { return sequences == 1; }));
    EXPECT_TRUE(warning.isNull() || !warning->isVisible());
    EXPECT_EQ(gKVCtrlr.communicationLinkWarning(), nullptr);
    EXPECT_TRUE(mainWindow()->linkStatus().isEmpty());
    EXPECT_TRUE(viewsEnabled());
    // Still one box: the connection closed the warning and did not open another.
    EXPECT_EQ(boxCount(QStringLiteral("Kavora")), 1);
}

TEST_F(KVCtrlrConnectionTest, HostEventsSelectTheTabAndRecordTheTargetPhoto)
{
    startAndConnect();
    HalvexTabbedWidget* tabs = mainWindow()->tabbedWidget();
    struct Case {
        const char* module;
        const char* photo;
        QString tab;
    };
    const Case cases[] = {{"develop", "p-dev", kKVTabDevelop}, {"library", "p-lib", kKVTabCull}, {"map", "p-map", QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        const QString before = tabs->selectedTabKey();
        ASSERT_TRUE(mHost->sendTargetPhotoChanged(QJsonObject{{"photo_id", c.photo}, {"module_name", c.module}}));
        // The recorded photo shows that the message has been handled. The tab could not show it,
        // since "map" leaves it unchanged; it then stays on Cull from the case before.
        ASSERT_TRUE(waitUntil([&] { return gKVCtrlr.mTargetPhotoID == QLatin1String(c.photo); }));
        EXPECT_EQ(tabs->selectedTabKey(), c.tab.isEmpty() ? before : c.tab);
    }
}

// A synchronous command holds the transport from its request to its reply: the host's
// messages that arrive meanwhile wait on the GUI thread and send nothing in between.
TEST_F(KVCtrlrConnectionTest, MessagesDuringASynchronousCommandDoNotInterleaveWithIt)
{
    startAndConnect();
    const QString photo = mHost->photoIds().isEmpty() ? QStringLiteral("p1") : mHost->photoIds().first();
    fakelr::FakeLightroom* host = mHost.get();
    // Runs on the host's side in the middle of Kavora's command, so both messages are sent before
    // the reply that Kavora is waiting for.
    mHost->setReplyHandler(QStringLiteral("get_looks"), [host, photo](const QJsonObject&) {
        // While Kavora waits for this reply: a module switch and a settings change.
        host->sendTargetPhotoChanged(QJsonObject{{"photo_id", "p-during"}, {"module_name", "develop"}});
        host->sendTargetSettingsChanged(QJsonObject{{"photo_id", "p-during"}});
        return QJsonValue(QJsonObject{{"infos", QJsonArray{QJsonObject{{"uuid", photo}, {"rating", 1}}}}});
    });
    // The message below must change the tab, so that the switch sends its "set_module".
    HalvexTabbedWidget* tabs = mainWindow()->tabbedWidget();
    // Selecting the tab sends a "set_module" of its own. It is awaited here, before the transcript
    // is cleared, so that it cannot be mistaken for the one the message causes.
    if (tabs->selectedTabKey() != kKVTabCull) {
        tabs->selectTab(kKVTabCull);
        ASSERT_TRUE(mHost->waitForCommand(QStringLiteral("set_module"), kWaitMs));
    }
    // Long enough for the messages to reach Kavora's message thread before the reply.
    mHost->setFault(QStringLiteral("get_looks"), fakelr::Fault::delayed(300));
    mHost->clearTranscript();
    EXPECT_EQ(gKVCtrlr.setRating(4), kHXStatusOK);
    // The messages have not been handled yet: the GUI thread was in the command.
    EXPECT_NE(gKVCtrlr.mTargetPhotoID, QStringLiteral("p-during"));
    ASSERT_TRUE(waitUntil([] { return gKVCtrlr.mTargetPhotoID == QStringLiteral("p-during"); }));
    ASSERT_TRUE(mHost->waitForCommand(QStringLiteral("set_module"), kWaitMs));

    // In the transcript, every synchronous request is answered before the next request.
    bool awaitingReply = false;
    QStringList commands;
    // Walks the lines in order. "received" is the host's view, so a received line on the command
    // socket is a request from Kavora, and a sent line on the reply socket answers it. A
    // synchronous request sets the flag, its reply clears it, and any request found while the flag
    // is set fails the test.
    for (const fakelr::TranscriptEntry& e : mHost->transcript()) {
        if (e.socket == fakelr::Socket::Command && e.received) {
            const QString cmd = QJsonDocument::fromJson(e.line).object().value("cmd").toString();
            EXPECT_FALSE(awaitingReply) << "request " << cmd.toStdString() << " sent while a reply was due";
            awaitingReply = fakelr::FakeLightroom::wayOf(cmd) == fakelr::Way::Synchronous;
            commands.append(cmd);
        } else if (e.socket == fakelr::Socket::Reply && !e.received) {
            awaitingReply = false;
        }
    }
    // At least three commands have to be there before the first two are read by index.
    // "set_module" is looked for anywhere after them, as its exact place is not fixed.
    ASSERT_GE(commands.size(), 3);
    EXPECT_EQ(commands.at(0), QStringLiteral("get_looks"));
    EXPECT_EQ(commands.at(1), QStringLiteral("apply_values"));
    EXPECT_TRUE(commands.mid(2).contains(QStringLiteral("set_module")));
}

TEST_F(KVCtrlrConnectionTest, EveryShortcutSendsItsLine)
{
    startAndConnect();
    ASSERT_EQ(shortcuts().size(), kShortcutCount);
    // The target photo as the host reports it, changeable per case; a second photo follows.
    int rating = 0;
    int pick = 0;
    // Reads rating and pick by reference. They change only between cases, when no "get_looks" is
    // under way. The second photo has values of its own, which shows whether a change meant for
    // the first one spills over.
    mHost->setReplyHandler(QStringLiteral("get_looks"), [&](const QJsonObject&) {
        return QJsonValue(QJsonObject{
            {"infos", QJsonArray{QJsonObject{{"uuid", "t1"}, {"rating", rating}, {"pick_status", pick}, {"color_label", "none"}},
                                 QJsonObject{{"uuid", "t2"}, {"rating", 2}, {"pick_status", 0}, {"color_label", "blue"}}}}});
    });
    // Emits the signal directly, so neither focus nor an active window matters. It gives false
    // when no window shortcut has this key, which fails the case.
    auto trigger = [](const QKeySequence& inKey) {
        for (QShortcut* s : shortcuts())
            if (s->key() == inKey && s->context() == Qt::WindowShortcut) {
                emit s->activated();
                return true;
            }
        return false;
    };
    // What the last command must carry: a member of the request, or of the first photo's
    // meta_data for "apply_values".
    struct Case {
        QKeySequence key;
        int rating;
        int pick;
        QStringList commands;
        QString member;
        QJsonValue value;
    };
    const QStringList write = {"get_looks", "apply_values"};
    // Some keys have several rows because their result depends on the photo. The backquote key
    // turns a pick of -1 or 0 into 1, and 1 into 0. The brackets move the rating by one but stay
    // within 0 to 5: 3 becomes 2 or 4, while 0 and 5 stay. The backslash and Y rows depend on
    // their order, as they switch a view the controller remembers: before, back to loupe,
    // before/after, and back to loupe again.
    const Case cases[] = {
        {QKeySequence(Qt::Key_Right), 0, 0, {"select_photo"}, "select_method", "next"},
        {QKeySequence(Qt::Key_Left), 0, 0, {"select_photo"}, "select_method", "previous"},
        {QKeySequence(Qt::Key_0), 3, 0, write, "rating", 0},
        {QKeySequence(Qt::Key_1), 0, 0, write, "rating", 1},
        {QKeySequence(Qt::Key_2), 0, 0, write, "rating", 2},
        {QKeySequence(Qt::Key_3), 0, 0, write, "rating", 3},
        {QKeySequence(Qt::Key_4), 0, 0, write, "rating", 4},
        {QKeySequence(Qt::Key_5), 0, 0, write, "rating", 5},
        {QKeySequence(Qt::Key_6), 0, 0, write, "colorNameForLabel", "red"},
        {QKeySequence(Qt::Key_7), 0, 0, write, "colorNameForLabel", "yellow"},
        {QKeySequence(Qt::Key_8), 0, 0, write, "colorNameForLabel", "green"},
        {QKeySequence(Qt::Key_9), 0, 0, write, "colorNameForLabel", "blue"},
        {QKeySequence(Qt::Key_P), 0, 0, write, "pickStatus", 1},
        {QKeySequence(Qt::Key_X), 0, 0, write, "pickStatus", -1},
        {QKeySequence(Qt::Key_U), 0, 1, write, "pickStatus", 0},
        {QKeySequence(Qt::Key_QuoteLeft), 0, -1, write, "pickStatus", 1},
        {QKeySequence(Qt::Key_QuoteLeft), 0, 1, write, "pickStatus", 0},
        {QKeySequence(Qt::Key_QuoteLeft), 0, 0, write, "pickStatus", 1},
        {QKeySequence(Qt::Key_G), 0, 0, {"set_view"}, "view_name", "grid"},
        {QKeySequence(Qt::Key_N), 0, 0, {"set_view"}, "view_name", "survey"},
        {QKeySequence(Qt::Key_C), 0, 0, {"set_view"}, "view_name", "compare"},
        {QKeySequence(Qt::Key_E), 0, 0, {"set_view"}, "view_name", "loupe"},
        {QKeySequence(Qt::Key_Return), 0, 0, {"set_view"}, "view_name", "loupe"},
        {QKeySequence(Qt::Key_D), 0, 0, {"set_module"}, "module_name", "develop"},
        {QKeySequence(Qt::Key_Backslash), 0, 0, {"set_module", "set_view"}, "view_name", "develop_before"},
        {QKeySequence(Qt::Key_Backslash), 0, 0, {"set_module", "set_view"}, "view_name", "develop_loupe"},
        {QKeySequence(Qt::Key_Y), 0, 0, {"set_module", "set_view"}, "view_name", "develop_before_after_vert"},
        {QKeySequence(Qt::Key_Backslash), 0, 0, {"set_module", "set_view"}, "view_name", "develop_loupe"},
        {QKeySequence(Qt::Key_BracketLeft), 0, 0, write, "rating", 0},
        {QKeySequence(Qt::Key_BracketLeft), 3, 0, write, "rating", 2},
        {QKeySequence(Qt::Key_BracketRight), 5, 0, write, "rating", 5},
        {QKeySequence(Qt::Key_BracketRight), 3, 0, write, "rating", 4},
        {QKeySequence(Qt::ControlModifier | Qt::Key_BracketLeft), 0, 0, {"rotate"}, "direction", "left"},
        {QKeySequence(Qt::ControlModifier | Qt::Key_BracketRight), 0, 0, {"rotate"}, "direction", "right"},
    };
    QSet<QString> covered;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toString().toStdString() + " " + c.value.toVariant().toString().toStdString());
        // A set, because the 34 rows cover only 28 different keys. The count after the loop fails
        // when a shortcut is added without a row here.
        covered.insert(c.key.toString());
        rating = c.rating;
        pick = c.pick;
        const int from = int(mHost->receivedLines().size());
        ASSERT_TRUE(trigger(c.key));
        // Write-only commands may still be on their way.
        ASSERT_TRUE(waitUntil([&] { return mHost->receivedLines().size() >= from + c.commands.size(); }));
        const QList<QJsonObject> all = mHost->receivedCommands();
        // Takes as many commands from the end as lines have arrived since the key: with from at 40
        // and 42 lines received, the last two.
        const QList<QJsonObject> sent = all.mid(all.size() - (mHost->receivedLines().size() - from));
        QStringList names;
        for (const QJsonObject& r : sent)
            names.append(r.value("cmd").toString());
        EXPECT_EQ(names, c.commands);
        if (sent.isEmpty())
            continue;
        const QJsonObject last = sent.last();
        if (names.first() == QStringLiteral("get_looks")) {
            EXPECT_EQ(sent.first().value("which_photos_desc").toObject().value("which_photos").toInt(), 1);
            // The setters ask for no look keys, unlike testGetLook(), which passes all of
            // kLookSettingKeys.
            EXPECT_EQ(sent.first().value("keys").toArray(), QJsonArray());
            const QJsonArray photos = last.value("photos").toArray();
            ASSERT_EQ(photos.size(), 2);
            EXPECT_EQ(photos.at(0).toObject().value("photo_id").toString(), QStringLiteral("t1"));
            EXPECT_EQ(photos.at(0).toObject().value("meta_data").toObject().value(c.member), c.value);
            // The second photo is written with its own rating of 2, even when the key has just
            // changed the rating of the first.
            EXPECT_EQ(photos.at(1).toObject().value("meta_data").toObject().value("rating").toInt(), 2);
        } else {
            EXPECT_EQ(last.value(c.member), c.value);
        }
    }
    EXPECT_EQ(covered.size(), kShortcutCount);
    // The last backslash row went back to the loupe, and no special develop view is remembered
    // after that.
    EXPECT_TRUE(gKVCtrlr.mCurrentDevelopView.isEmpty());

    // Without a connected link the D key sends nothing (and a send would have failed loudly).
    gKVCtrlr.mPluginAPI->stopConnection();
    HXLogCapture capture;
    ASSERT_TRUE(trigger(QKeySequence(Qt::Key_D)));
    // Without a link this is a quiet success: the status is OK and no failure is logged.
    EXPECT_EQ(gKVCtrlr.setLightroomModule(0), kHXStatusOK);
    EXPECT_TRUE(capture.events().isEmpty());
}

// An empty list of photos is not an error. Each setter sends its query, finds nothing to change
// and returns OK without an "apply_values".
TEST_F(KVCtrlrConnectionTest, WithoutATargetPhotoTheSettersSendOnlyTheQuery)
{
    startAndConnect();
    mHost->setReply(QStringLiteral("get_looks"), QJsonObject{{"infos", QJsonArray()}});
    const int from = int(mHost->receivedLines().size());
    EXPECT_EQ(gKVCtrlr.setRating(3), kHXStatusOK);
    EXPECT_EQ(gKVCtrlr.togglePickStatus(), kHXStatusOK);
    const QList<QJsonObject> all = mHost->receivedCommands();
    ASSERT_EQ(all.size() - from, 2);
    EXPECT_EQ(all.at(from).value("cmd").toString(), QStringLiteral("get_looks"));
    EXPECT_EQ(all.at(from + 1).value("cmd").toString(), QStringLiteral("get_looks"));
}

// Neither the host nor the controller is started here, so the box has to work without a
// connection.
TEST_F(KVCtrlrConnectionTest, AboutBoxNamesTheProductItsVersionAndWhatItDoes)
{
    gKVCtrlr.onShowAbout();
    ASSERT_EQ(mBoxes.size(), 1);
    const HalvexMessageBox::Request& box = mBoxes.at(0);
    const QString name = gKVHostConfig.productDisplayName();
    EXPECT_EQ(box.title, QStringLiteral("About %1").arg(name));
    EXPECT_TRUE(box.text.contains(QStringLiteral("<b>%1</b>").arg(name)));
    EXPECT_TRUE(box.text.contains(QStringLiteral("Version ")));
    EXPECT_TRUE(box.text.contains(QStringLiteral("Lightroom Classic")));
    EXPECT_TRUE(box.text.contains(QStringLiteral("<i>")));
    EXPECT_TRUE(box.text.contains(QStringLiteral("All rights reserved.")));
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.defaultButton, QMessageBox::NoButton);
}

TEST_F(KVCtrlrConnectionTest, TestTabHooksReadAndApplyTheTargetPhotosLook)
{
    startAndConnect();
    // The target photo embeds a preview, which becomes the debugging image "LookImage".
    const QString photo = KVTest::makeTempDir() + QStringLiteral("/target.jpg");
    QImage pixels(1600, 1200, QImage::Format_RGB32);
    pixels.fill(Qt::blue);
    ASSERT_TRUE(pixels.save(photo, "JPEG"));
    // The preview differs from the photo in colour and size, red at 320 x 240 against blue at 1600
    // x 1200, so the dumped image shows which of the two was used.
    KVTest::embedThumbnail(photo, QSize(320, 240), Qt::red);
    mHost->setReply(QStringLiteral("get_looks"),
                    QJsonObject{{"infos", QJsonArray{QJsonObject{{"uuid", "t1"}, {"path", photo}, {"look_info", "Exposure=0.5"}}}}});
    const QString dump = HXImageFormatDebugDumpFolder() + QStringLiteral("/LookImage.png");
    // A dump left from an earlier run would otherwise satisfy the checks below.
    QFile::remove(dump);
    QString look;
    gKVCtrlr.testGetLook(look);
    EXPECT_EQ(look, QStringLiteral("Exposure=0.5"));
    QJsonObject request;
    // The search starts at the last line received, so a "get_looks" sent during the connection is
    // not taken for this one.
    ASSERT_TRUE(mHost->waitForCommand(QStringLiteral("get_looks"), kWaitMs, &request,
                                      int(mHost->receivedLines().size()) - 1));
    EXPECT_EQ(request.value("which_photos_desc").toObject().value("which_photos").toInt(), 1);
    EXPECT_EQ(request.value("keys").toArray(), QJsonArray::fromStringList(kLookSettingKeys));
    EXPECT_EQ(kLookSettingKeys.size(), 69);
    EXPECT_EQ(kLookSettingKeys.mid(0, 2), QStringList({"Look", "ParametricDarks"}));
    const QImage dumped(dump);
    EXPECT_EQ(dumped.size(), QSize(320, 240));
    // JPEG does not keep colours exactly, so the red is checked against a threshold and not for
    // 255.
    EXPECT_GT(qRed(dumped.pixel(5, 5)), 200);

    // A photo without a preview still gives its look; that no preview was found is logged.
    const QString plain = QFileInfo(photo).path() + QStringLiteral("/plain.jpg");
    ASSERT_TRUE(pixels.save(plain, "JPEG"));
    mHost->setReply(QStringLiteral("get_looks"),
                    QJsonObject{{"infos", QJsonArray{QJsonObject{{"uuid", "t2"}, {"path", plain}, {"look_info", "B"}}}}});
    {
        HXLogCapture capture;
        gKVCtrlr.testGetLook(look);
        EXPECT_EQ(look, QStringLiteral("B"));
        EXPECT_EQ(capture.countStatus(kHXStatusNotFound), 1);
    }

    // Without a target photo nothing is applied; with one, exactly its pair.
    gKVCtrlr.mTargetPhotoID.clear();
    int from = int(mHost->receivedLines().size());
    gKVCtrlr.testSetLook(QStringLiteral("Contrast=10"));
    EXPECT_EQ(int(mHost->receivedLines().size()), from);
    gKVCtrlr.mTargetPhotoID = QStringLiteral("t1");
    gKVCtrlr.testSetLook(QStringLiteral("Contrast=10"));
    // The count in from is still valid, because the call without a target photo sent nothing.
    ASSERT_TRUE(mHost->waitForCommand(QStringLiteral("apply_look"), kWaitMs, &request, from));
    EXPECT_TRUE(QJsonDocument(request).toJson(QJsonDocument::Compact).contains("Contrast=10"));
    EXPECT_TRUE(QJsonDocument(request).toJson(QJsonDocument::Compact).contains("t1"));
}
