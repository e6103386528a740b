/*
 * Keeps the photo index, a table of ids and paths, in an SQLite file, and runs a background thread
 * that reads it at intervals. initialize opens or recovers the file and only then marks the
 * service as running; shutdown stops the thread, closes the file and copies it as the backup that
 * a later recovery uses. The database lock guards access to the file, mMutex the parameters,
 * identifier, comparer and factory, and mLoaderMutex the stop flag. Where the first two are held
 * together, the database lock is taken first.
 */
#include "HXExploreService.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXExploreBaseItem.h"
#include "HXQtCore/HXSqliteDb.h"
#include "IHXExploreToolsForFilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <chrono>

const char* const HXExploreService::kConfigExploreService = "ExploreService";

namespace {

// In the datastore folder this gives Explore.db, with its backup as Explore.db.backup.
const char* const kDatastoreFile = "Explore.db";
const char* const kBackupSuffix = ".backup";
// 300000 ms is five minutes.
constexpr int kDefaultScanIntervalMs = 300000;

QString newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

HXExploreService::HXExploreService() : mDb(std::make_unique<HXSqliteDb>())
{
}

HXExploreService::~HXExploreService()
{
    // The loader thread has to be joined before mLoader is destroyed, because destroying a
    // joinable std::thread ends the process.
    shutdown();
}

int HXExploreService::initialize(const QVariantMap* inPreferences, const HXExploreParams& inParams, bool inReadOnly,
                                 bool& outRecovered)
{
    Q_UNUSED(inPreferences);
    Q_UNUSED(inReadOnly);
    outRecovered = false;
    // A running service has to be shut down before it can be initialised again with other
    // parameters.
    if (isRunning()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const HXQtPath folder = inParams.value(HXExploreParams::kDatastoreLocation).value<HXQtPath>();
    if (folder.isEmpty()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    {
        QMutexLocker lock(&mMutex);
        // Stored before the datastore is opened, because the recovery callback reads its question
        // from mParams. They stay stored when the open fails.
        mParams = inParams;
    }
    const int status = openDatastore(folder, outRecovered);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    // Set last, so calls that test isRunning are turned away until the schema and the identifier
    // exist.
    setRunning(true);
    return kHXStatusOK;
}

int HXExploreService::openDatastore(const HXQtPath& inFolder, bool& outRecovered)
{
    if (inFolder.createDirectory() != kHXStatusOK) {
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    const QString path = inFolder.child(QString::fromLatin1(kDatastoreFile)).path();
    const QString backup = path + QLatin1String(kBackupSuffix);
    mNewDatabase = !QFileInfo::exists(path);

    // Held until the function returns, so the recovery question is also asked under the database
    // lock.
    QMutexLocker dbLock(&mDb->lock());
    QString aside;
    const int status = mDb->openReplacingDamaged(
        path, [this] { return createSchema(); },
        [this] {
            // Without a question, recovery goes ahead; only a question that answers false cancels
            // it.
            const HXExploreParams::RecoveryQuestion& ask = mParams.recoveryQuestion();
            return ask && !ask() ? int(kHXStatusCancelled) : int(kHXStatusOK);
        },
        [&] { mNewDatabase = !(QFileInfo::exists(backup) && QFile::copy(backup, path)); }, &aside);
    if (!aside.isEmpty()) {
        // The damaged file stays beside the new one for whoever wants to look at it.
        HXLog(HXLogLevel::Warning, QStringLiteral("Explore: damaged datastore kept as %1").arg(aside));
        // Set before the status is examined, so it reports that a damaged file was put aside, not
        // that the backup's contents came back.
        outRecovered = true;
    }
    if (status != kHXStatusOK)
        return status;

    // The datastore's identifier, made once with it.
    HXSqliteDb::Statement select(*mDb, "SELECT value FROM meta WHERE key = 'guid'");
    bool hasRow = false;
    HX_CHECK(select.step(hasRow));
    QString guid = hasRow ? select.text(0) : QString();
    // An empty stored value is treated like a missing row. The replacing insert covers both cases,
    // and later starts read the same identifier again.
    if (guid.isEmpty()) {
        guid = newGuid();
        HXSqliteDb::Statement insert(*mDb, "INSERT OR REPLACE INTO meta (key, value) VALUES ('guid', ?1)");
        insert.bind(1, guid);
        HX_CHECK(insert.run());
    }
    QMutexLocker lock(&mMutex);
    mGuid = guid;
    return kHXStatusOK;
}

int HXExploreService::createSchema()
{
    // IF NOT EXISTS makes this harmless on a file that already has its tables. The UNIQUE path
    // backs up the rule that a path belongs to one item.
    HX_CHECK(mDb->exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)"));
    HX_CHECK(mDb->exec("CREATE TABLE IF NOT EXISTS items (id TEXT PRIMARY KEY, path TEXT NOT NULL UNIQUE)"));
    return kHXStatusOK;
}

int HXExploreService::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(mLoaderMutex);
        // The flag changes under the mutex that the loader waits with, so the loader cannot test
        // it, miss the notification and then sleep for a whole interval.
        mStopLoader = true;
        mLoaderWake.notify_all();
    }
    // Joined with no lock held, since the loader needs both the database lock and mLoaderMutex to
    // finish its pass. The database is closed only after this.
    if (mLoader.joinable())
        mLoader.join();
    mLoaderRunning = false;
    // Remembering the earlier state means that a second shutdown, or one after a failed
    // initialize, does not replace the backup.
    const bool wasRunning = exchangeRunning(false);
    {
        QMutexLocker dbLock(&mDb->lock());
        // Path and open state are read before close, and the copy is made after it, when this
        // connection no longer writes to the file.
        const QString path = mDb->path();
        const bool open = mDb->isOpen();
        mDb->close();
        if (wasRunning && open && !path.isEmpty()) {
            // The backup is replaced only by a complete copy.
            const QString backup = path + QLatin1String(kBackupSuffix);
            const QString partial = backup + QStringLiteral(".tmp");
            // Neither copy nor rename in QFile overwrites an existing file, so a leftover partial
            // file and the old backup have to be removed first.
            QFile::remove(partial);
            if (QFile::copy(path, partial)) {
                QFile::remove(backup);
                QFile::rename(partial, backup);
            }
        }
    }
    {
        std::lock_guard<std::mutex> loaderLock(mLoaderMutex);
        // Cleared for the next start; otherwise a loader started after another initialize would
        // stop after one pass.
        mStopLoader = false;
    }
    QMutexLocker lock(&mMutex);
    if (mFactory)
        mFactory->Release();
    mFactory = nullptr;
    return kHXStatusOK;
}

void HXExploreService::loadConfig(const QVariantMap& inConfig)
{
    QMutexLocker lock(&mMutex);
    // Only this service's group is kept. A configuration without it replaces the earlier settings
    // with an empty map.
    mConfig = inConfig.value(QString::fromLatin1(kConfigExploreService)).toMap();
}

void HXExploreService::setStringComparer(StringComparer inComparer)
{
    QMutexLocker lock(&mMutex);
    mComparer = std::move(inComparer);
}

void HXExploreService::setToolsForFilterFactory(IHXExploreToolsForFilterFactory* inFactory)
{
    // The new reference is taken before the old one is released, so passing the current factory
    // again cannot destroy it. Null removes the factory.
    if (inFactory)
        inFactory->AddRef();
    QMutexLocker lock(&mMutex);
    if (mFactory)
        mFactory->Release();
    mFactory = inFactory;
}

int HXExploreService::runLoaderThread()
{
    if (!isRunning()) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    // A joinable thread means the loader has already been started, so repeated calls succeed
    // without starting a second one.
    if (mLoader.joinable())
        return kHXStatusOK;
    mLoaderRunning = true;
    mLoader = std::thread([this] { loaderLoop(); });
    return kHXStatusOK;
}

void HXExploreService::loaderLoop()
{
    int interval = kDefaultScanIntervalMs;
    {
        QMutexLocker lock(&mMutex);
        // Read once per thread, so an interval changed later takes effect only when the loader is
        // started again.
        interval = mParams.value(HXExploreParams::kTimeBetweenWatchedFolderScanMS, kDefaultScanIntervalMs).toInt();
    }
    // A value that does not convert to a number arrives as 0 and gets the default too; without
    // this the loop would run without pausing.
    if (interval <= 0)
        interval = kDefaultScanIntervalMs;
    for (;;) {
        // One pass: the index is read through once, which also finds a datastore that went bad.
        int count = 0;
        const int status = itemCount(count);
        // A failed pass is logged and still counted, and the loop goes on to try again after the
        // interval.
        if (status != kHXStatusOK)
            HX_LOG_STATUS(status);
        ++mLoaderPasses;
        std::unique_lock<std::mutex> lock(mLoaderMutex);
        // The condition is tested before waiting, so a stop requested during the pass ends the
        // loop at once, and a spurious wake-up does not start an early pass.
        mLoaderWake.wait_for(lock, std::chrono::milliseconds(interval), [this] { return mStopLoader; });
        if (mStopLoader)
            break;
    }
}

int HXExploreService::readCopy(const QString& inID, int inOptions, HXExploreBaseItem** outItem, void* inContext,
                               bool inDeep)
{
    Q_UNUSED(inOptions);
    Q_UNUSED(inContext);
    Q_UNUSED(inDeep);
    if (!outItem)
        return kHXStatusBadInput;
    *outItem = nullptr;
    if (!isRunning())
        return kHXStatusServiceNotRunning;
    // The lock covers the statement from preparation to reading its row. The item returned is a
    // snapshot and does not follow later changes to the index.
    QMutexLocker dbLock(&mDb->lock());
    HXSqliteDb::Statement select(*mDb, "SELECT path FROM items WHERE id = ?1");
    select.bind(1, inID);
    bool hasRow = false;
    const int status = select.step(hasRow);
    if (status != kHXStatusOK)
        return status;
    if (!hasRow)
        return kHXStatusNotFound;
    *outItem = new HXExploreBaseItem(inID, HXQtPath(select.text(0)));
    return kHXStatusOK;
}

int HXExploreService::discoverPhoto(const QString& inPath, HXExploreBaseItem** outItem, bool& outAdded)
{
    outAdded = false;
    if (outItem)
        *outItem = nullptr;
    if (inPath.isEmpty() || !QDir::isAbsolutePath(inPath))
        return kHXStatusBadInput;
    if (!isRunning())
        return kHXStatusServiceNotRunning;
    // Cleaning gives different spellings one key: /photos/a/../b.jpg and /photos/b.jpg find the
    // same item. The disk is not consulted, so the file need not exist.
    const HXQtPath path(QDir::cleanPath(inPath));
    // Held across the lookup and the insert, so two threads discovering one path cannot both find
    // it missing and both try to add it.
    QMutexLocker dbLock(&mDb->lock());
    HXSqliteDb::Statement select(*mDb, "SELECT id FROM items WHERE path = ?1");
    select.bind(1, path.path());
    bool hasRow = false;
    HX_CHECK(select.step(hasRow));
    QString id = hasRow ? select.text(0) : QString();
    if (id.isEmpty()) {
        id = newGuid();
        HXSqliteDb::Statement insert(*mDb, "INSERT INTO items (id, path) VALUES (?1, ?2)");
        insert.bind(1, id);
        insert.bind(2, path.path());
        HX_CHECK(insert.run());
        outAdded = true;
    }
    if (outItem)
        *outItem = new HXExploreBaseItem(id, path);
    return kHXStatusOK;
}

int HXExploreService::addItem(const QString& inID, const QString& inPath)
{
    if (inID.isEmpty() || inPath.isEmpty() || !QDir::isAbsolutePath(inPath))
        return kHXStatusBadInput;
    if (!isRunning())
        return kHXStatusServiceNotRunning;
    QMutexLocker dbLock(&mDb->lock());
    // The removal and the insert form one transaction, so a failure in either leaves the index as
    // it was.
    HX_CHECK(mDb->exec("BEGIN IMMEDIATE"));
    // A path belongs to one item: another item that had it gives it up.
    HXSqliteDb::Statement drop(*mDb, "DELETE FROM items WHERE path = ?1 AND id <> ?2");
    drop.bind(1, QDir::cleanPath(inPath));
    // With A at /p1 and B at /p2, adding A at /p2 deletes B here, and the next statement moves A
    // to /p2, leaving one row. Excluding inID spares the item's own row when its path is
    // unchanged.
    drop.bind(2, inID);
    int status = drop.run();
    if (status == kHXStatusOK) {
        HXSqliteDb::Statement upsert(*mDb, "INSERT OR REPLACE INTO items (id, path) VALUES (?1, ?2)");
        upsert.bind(1, inID);
        upsert.bind(2, QDir::cleanPath(inPath));
        status = upsert.run();
    }
    if (status == kHXStatusOK)
        status = mDb->exec("COMMIT");
    // A failed COMMIT comes here as well, so the transaction does not stay open for the next
    // caller. The status returned is that of the first failure, not of the ROLLBACK.
    if (status != kHXStatusOK) {
        mDb->exec("ROLLBACK");
        HX_LOG_STATUS(status);
    }
    return status;
}

int HXExploreService::itemCount(int& outCount)
{
    outCount = 0;
    QMutexLocker dbLock(&mDb->lock());
    // Tests the open database, not the running flag, and does so under the lock, so shutdown
    // cannot close it between the test and the query.
    if (!mDb->isOpen())
        return kHXStatusServiceNotRunning;
    HXSqliteDb::Statement count(*mDb, "SELECT count(*) FROM items");
    bool hasRow = false;
    HX_CHECK(count.step(hasRow));
    outCount = hasRow ? static_cast<int>(count.integer(0)) : 0;
    return kHXStatusOK;
}

int HXExploreService::getDatabaseGuid(QString& outGuid) const
{
    QMutexLocker lock(&mMutex);
    // openDatastore sets the identifier and shutdown leaves it in place, so it can still be read
    // after a shutdown.
    outGuid = mGuid;
    return outGuid.isEmpty() ? kHXStatusServiceNotRunning : kHXStatusOK;
}

int HXExploreService::compareStrings(const QString& inA, const QString& inB, bool inCaseInsensitive) const
{
    StringComparer comparer;
    {
        QMutexLocker lock(&mMutex);
        // Copied so that the comparer runs without mMutex held and may itself call methods that
        // take it.
        comparer = mComparer;
    }
    if (comparer)
        return comparer(inA, inB, inCaseInsensitive);
    // Only this fallback is reduced to -1, 0 or 1; a comparer's own result is passed on unchanged.
    const int result = QString::compare(inA, inB, inCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int HXExploreService::settingsFlagsForPhoto(const QString& inPath, int& outFlags)
{
    outFlags = 0;
    IHXExploreToolsForFilterFactory* factory = nullptr;
    {
        QMutexLocker lock(&mMutex);
        factory = mFactory;
        // This extra reference keeps the factory alive if another thread replaces it or shuts the
        // service down meanwhile. The calls below then run outside the lock, so the factory can
        // use the service it is handed.
        if (factory)
            factory->AddRef();
    }
    if (!factory)
        return kHXStatusNotSupported;
    IHXExploreToolsForFilter* tools = factory->createToolsForFilter(this, false);
    factory->Release();
    if (!tools)
        return kHXStatusNotSupported;
    const int status = tools->getSettingsFlags(inPath, outFlags);
    tools->Release();
    return status;
}

HXExploreParams HXExploreService::params() const
{
    QMutexLocker lock(&mMutex);
    return mParams;
}

HXQtPath HXExploreService::datastorePath() const
{
    QMutexLocker lock(&mMutex);
    // Derived from the stored parameters, not from the open database, so a path is returned even
    // when opening failed. A location of /data/index gives /data/index/Explore.db.
    const HXQtPath folder = mParams.value(HXExploreParams::kDatastoreLocation).value<HXQtPath>();
    return folder.isEmpty() ? HXQtPath() : folder.child(QString::fromLatin1(kDatastoreFile));
}

HXQtPath HXExploreService::pathForItem(const QString& inID) const
{
    auto* self = const_cast<HXExploreService*>(this);
    HXExploreBaseItem* item = nullptr;
    // The status can be ignored because readCopy leaves the item null on each failure. An unknown
    // id and a stopped service therefore both give an empty path.
    self->readCopy(inID, 0, &item, nullptr, false);
    if (!item)
        return HXQtPath();
    HXQtPath path;
    {
        HXExploreItemLocker locker(item);
        // Copied out under the item's lock, before the reference from readCopy is given up.
        path = item->path();
    }
    item->Release();
    return path;
}
