#include "HXSqliteDb.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXPrivateFiles.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXQtPath.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

HXSqliteDb::~HXSqliteDb()
{
    close();
}

int HXSqliteDb::open(const QString& inPath)
{
    return open(inPath, OpenOptions());
}

int HXSqliteDb::open(const QString& inPath, const OpenOptions& inOptions)
{
    bool settleFirst = false;
    const int status = openOnce(inPath, inOptions, &settleFirst);
    if (!settleFirst)
        return status;
    close();
    // A file that can not be settled (no write access, say) is read as it is: a WAL file still
    // reads, a hot journal still fails.
    if (settle(inPath, inOptions) != kHXStatusOK)
        HXLog(HXLogLevel::Warning, QStringLiteral("SQLite: could not settle %1 for reading").arg(inPath));
    OpenOptions again = inOptions;
    again.settleWrites = false;
    return openOnce(inPath, again, &settleFirst);
}

int HXSqliteDb::settle(const QString& inPath, const OpenOptions& inOptions)
{
    OpenOptions writable = inOptions;
    writable.readOnly = false;
    writable.create = false;
    writable.pageSize = 0;
    writable.settleWrites = false;
    bool unused = false;
    // The first read of a writable connection rolls a hot journal back (and deletes it).
    HX_CHECK(openOnce(inPath, writable, &unused));
    bool wal = false;
    int status = journalIsWal(&wal);
    // Checkpoints the WAL into the file and removes the -wal and -shm files.
    if (status == kHXStatusOK && wal)
        status = exec("PRAGMA journal_mode = DELETE");
    close();
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    HXLog(HXLogLevel::Info, QStringLiteral("SQLite: %1 %2").arg(inPath, wal ? QStringLiteral("turned from WAL to a rollback journal")
                                                                         : QStringLiteral("rolled back")));
    return kHXStatusOK;
}

int HXSqliteDb::openOnce(const QString& inPath, const OpenOptions& inOptions, bool* outSettle)
{
    *outSettle = false;
    close();
    mLastFailureCorrupt = false;
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_FULLMUTEX;
    if (inOptions.readOnly)
        flags |= SQLITE_OPEN_READONLY;
    else
        flags |= SQLITE_OPEN_READWRITE | (inOptions.create ? SQLITE_OPEN_CREATE : 0);
    if (inOptions.hardened)
        flags |= SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(inPath.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        HXLog(HXLogLevel::Error, QStringLiteral("SQLite: cannot open %1: %2")
                                     .arg(inPath, QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory")));
        sqlite3_close(db);
        return kHXStatusDatabaseOpen;
    }
    mDb = db;
    mPath = inPath;
    // What the program writes is the user's alone; SQLite gives its journals the file's mode.
    if (!inOptions.readOnly)
        HXMakePrivate(inPath);
    sqlite3_busy_timeout(mDb, 5000);   // milliseconds another process may hold the file
    if (inOptions.hardened && harden() != kHXStatusOK) {
        close();
        return kHXStatusDatabaseOpen;
    }
    if (inOptions.pageSize > 0 && !inOptions.readOnly) {
        // Takes effect only on a file that holds nothing yet; the number is ours, not a caller's
        // text, but it goes through the same check as any other value.
        if (inOptions.pageSize < 512 || inOptions.pageSize > 65536 || (inOptions.pageSize & (inOptions.pageSize - 1))) {
            close();
            return kHXStatusBadInput;
        }
        const QByteArray pragma = "PRAGMA page_size = " + QByteArray::number(inOptions.pageSize);
        if (exec(pragma.constData()) != kHXStatusOK) {
            close();
            return kHXStatusDatabaseOpen;
        }
    }
    // Opening is lazy: reading the schema is what finds a file that is not a database (and,
    // read-only, a hot journal it may not roll back).
    const bool settle = inOptions.readOnly && inOptions.settleWrites;
    if (sqlite3_exec(mDb, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (settle && sqlite3_extended_errcode(mDb) == SQLITE_READONLY_ROLLBACK) {
            HXLog(HXLogLevel::Info, QStringLiteral("SQLite: %1 has the journal of an interrupted write").arg(inPath));
            *outSettle = true;
        } else {
            fail("exec", kHXStatusStore);
        }
        close();
        return kHXStatusDatabaseOpen;
    }
    if (settle)
        journalIsWal(outSettle);
    return kHXStatusOK;
}

int HXSqliteDb::journalIsWal(bool* outWal)
{
    *outWal = false;
    Statement mode(*this, "PRAGMA journal_mode");
    bool hasRow = false;
    HX_CHECK(mode.step(hasRow));
    *outWal = hasRow && mode.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    return kHXStatusOK;
}

int HXSqliteDb::harden()
{
    // What a file from elsewhere could make SQLite do beyond reading rows: run triggers or
    // views hidden in its schema, call functions from them, attach other files, load
    // extensions, or write through a corrupt schema (defensive mode). Each switch is checked:
    // a library that refuses one does not open the file.
    const int switches[][2] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}, {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    };
    for (const auto& entry : switches) {
        int now = -1;
        // SQLite writes the resulting setting to now, so a switch that was accepted without taking
        // effect also fails.
        if (sqlite3_db_config(mDb, entry[0], entry[1], &now) != SQLITE_OK || now != entry[1])
            return fail("configure", kHXStatusDatabaseOpen);
    }
    sqlite3_limit(mDb, SQLITE_LIMIT_LENGTH, kHardenedMaxValueBytes);
    sqlite3_limit(mDb, SQLITE_LIMIT_ATTACHED, 0);
    return exec("PRAGMA cell_size_check = ON");
}

qint64 HXSqliteDb::lastInsertRowId() const
{
    return mDb ? qint64(sqlite3_last_insert_rowid(mDb)) : 0;
}

// Statements must be destroyed first, because sqlite3_close does not close a connection that still
// has prepared ones. The path and the damage flag stay readable afterwards.
void HXSqliteDb::close()
{
    if (mDb)
        sqlite3_close(mDb);
    mDb = nullptr;
}

int HXSqliteDb::fail(const char* inWhat, int inStatus)
{
    // The low byte is the primary code: SQLITE_CORRUPT_INDEX is 779, and 779 & 0xff is 11,
    // SQLITE_CORRUPT. The code belongs to the connection's latest call, so fail must run before
    // another one.
    const int code = mDb ? (sqlite3_errcode(mDb) & 0xff) : SQLITE_OK;
    mLastFailureCorrupt = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
    HXLog(HXLogLevel::Error, QStringLiteral("SQLite: %1 failed in %2: %3")
                                 .arg(QString::fromLatin1(inWhat), mPath,
                                      QString::fromUtf8(mDb ? sqlite3_errmsg(mDb) : "no database")));
    return inStatus;
}

int HXSqliteDb::exec(const char* inSql)
{
    if (!mDb)
        return kHXStatusStore;
    if (sqlite3_exec(mDb, inSql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("exec", kHXStatusStore);
    return kHXStatusOK;
}

HXSqliteDb::Statement::Statement(HXSqliteDb& inDb, const char* inSql) : mDb(inDb)
{
    if (mDb.mDb && sqlite3_prepare_v2(mDb.mDb, inSql, -1, &mStmt, nullptr) != SQLITE_OK) {
        mDb.fail("prepare", kHXStatusStore);
        mStmt = nullptr;
    }
}

HXSqliteDb::Statement::~Statement()
{
    if (mStmt)
        sqlite3_finalize(mStmt);
}

void HXSqliteDb::Statement::bind(int inIndex, const QString& inText)
{
    const QByteArray utf8 = inText.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 ends with this
    // method. bind returns nothing, so a failure is remembered for step.
    if (!mStmt || sqlite3_bind_text(mStmt, inIndex, utf8.constData(), utf8.size(), SQLITE_TRANSIENT) != SQLITE_OK)
        mBindFailed = true;
}

void HXSqliteDb::Statement::bind(int inIndex, const QByteArray& inBlob)
{
    // An empty block is bound as an empty blob, not as NULL.
    if (!mStmt || sqlite3_bind_blob(mStmt, inIndex, inBlob.isEmpty() ? "" : inBlob.constData(), inBlob.size(),
                                    SQLITE_TRANSIENT) != SQLITE_OK)
        mBindFailed = true;
}

void HXSqliteDb::Statement::bind(int inIndex, qint64 inValue)
{
    if (!mStmt || sqlite3_bind_int64(mStmt, inIndex, inValue) != SQLITE_OK)
        mBindFailed = true;
}

int HXSqliteDb::Statement::step(bool& outHasRow)
{
    outHasRow = false;
    // Running after a failed bind would treat the unset parameter as NULL.
    if (!mStmt || mBindFailed)
        return mDb.fail("bind", kHXStatusStore);
    const int result = sqlite3_step(mStmt);
    if (result == SQLITE_ROW) {
        outHasRow = true;
        return kHXStatusOK;
    }
    if (result == SQLITE_DONE)
        return kHXStatusOK;
    return mDb.fail("step", kHXStatusStore);
}

int HXSqliteDb::Statement::run()
{
    // Starts true only to enter the loop; rows that come up are skipped.
    bool hasRow = true;
    while (hasRow) {
        const int status = step(hasRow);
        if (status != kHXStatusOK)
            return status;
    }
    return kHXStatusOK;
}

QString HXSqliteDb::Statement::text(int inColumn) const
{
    // The text is fetched before its byte count, because the fetch may convert the value and the
    // count must match the UTF-8 result.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mStmt, inColumn));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(mStmt, inColumn)) : QString();
}

QByteArray HXSqliteDb::Statement::blob(int inColumn) const
{
    const void* data = sqlite3_column_blob(mStmt, inColumn);
    return data ? QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(mStmt, inColumn)) : QByteArray();
}

qint64 HXSqliteDb::Statement::integer(int inColumn) const
{
    return sqlite3_column_int64(mStmt, inColumn);
}

const void* HXSqliteDb::Statement::blobData(int inColumn, int* outBytes) const
{
    const void* data = sqlite3_column_blob(mStmt, inColumn);
    *outBytes = data ? sqlite3_column_bytes(mStmt, inColumn) : 0;
    return data;
}

// Ask before reading the column as another type; the reported type is undefined once SQLite has
// converted the value.
bool HXSqliteDb::Statement::isBlob(int inColumn) const
{
    return sqlite3_column_type(mStmt, inColumn) == SQLITE_BLOB;
}

bool HXSqliteDb::Statement::isText(int inColumn) const
{
    return sqlite3_column_type(mStmt, inColumn) == SQLITE_TEXT;
}

int HXSqliteDb::openReplacingDamaged(const QString& inPath, const std::function<int()>& inCreateSchema,
                                     const std::function<int()>& inMayReplace,
                                     const std::function<void()>& inBeforeReopen, QString* outAside)
{
    if (outAside)
        outAside->clear();
    int status = open(inPath);
    if (status == kHXStatusOK)
        status = inCreateSchema();
    // Only damage leads on to a replacement; a busy or missing file, or an ordinary schema error,
    // returns here with the file in place.
    if (status == kHXStatusOK || !lastFailureWasCorrupt())
        return status;
    // inCreateSchema can fail while the connection is still open, and the file must be closed
    // before it is renamed.
    close();
    if (inMayReplace) {
        const int answer = inMayReplace();
        if (answer != kHXStatusOK)
            return answer;
    }
    const QString aside = HXQtPathUtils::setAsideName(inPath);
    if (!QFile::rename(inPath, aside)) {
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    if (outAside)
        *outAside = aside;
    if (inBeforeReopen)
        inBeforeReopen();
    // Damage is not handled a second time, so a bad backup cannot cause a loop. If this try fails,
    // the original stays under its new name.
    status = open(inPath);
    if (status == kHXStatusOK)
        status = inCreateSchema();
    return status;
}
