#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite database file, shared by the threads of a service. Every statement is prepared
// and its values bound as parameters: no caller text is ever part of the SQL. Callers hold
// lock() around a statement's whole use (prepare, step, read), so one connection serves any
// thread. Failures come back as kHXStatusDatabaseOpen (open, not a database) or
// kHXStatusStore (a statement failed); the SQLite message is logged.
class HXSqliteDb {
public:
    HXSqliteDb() = default;
    ~HXSqliteDb();
    HXSqliteDb(const HXSqliteDb&) = delete;
    HXSqliteDb& operator=(const HXSqliteDb&) = delete;

    // How a file is opened.
    struct OpenOptions {
        bool readOnly = false;   // no writes at all; a missing file is not created
        bool create = true;      // writable only: create a missing file
        // For files that come from elsewhere: symbolic links refused, triggers, views and
        // functions of the schema never run, writes that could corrupt the file refused, and
        // single values capped at kHardenedMaxValueBytes.
        bool hardened = false;
        int pageSize = 0;        // of a new file, bytes (a power of two 512..65536); 0: SQLite's
        // Read-only only: what a writer left behind is settled by a short writable open (no
        // create) before the file is read: the hot journal of a writer that died mid-transaction
        // is rolled back (a read-only connection can not, and fails on it), and a file in WAL
        // mode is given a rollback journal again (a read-only connection leaves -wal and -shm
        // files beside it). Without write access the read-only open goes ahead as it is.
        bool settleWrites = false;
    };
    static constexpr int kHardenedMaxValueBytes = 16 * 1024 * 1024;

    // Opens (creating when missing) and checks that the file is a database by reading its
    // schema. Closes whatever was open before.
    int open(const QString& inPath);
    int open(const QString& inPath, const OpenOptions& inOptions);
    void close();
    // Opens the file and applies inCreateSchema (a function of exec/Statement calls, lock()
    // held). When SQLite finds the file damaged, inMayReplace is asked first (a status other
    // than 0 ends the open with that status and leaves the file alone; no function means yes),
    // the damaged file is renamed to HXQtPathUtils::setAsideName (never deleted; *outAside gets its name),
    // inBeforeReopen may put something in its place (a backup), and the open and schema run
    // once more. lock() held.
    int openReplacingDamaged(const QString& inPath, const std::function<int()>& inCreateSchema,
                             const std::function<int()>& inMayReplace,
                             const std::function<void()>& inBeforeReopen, QString* outAside);
    bool isOpen() const { return mDb != nullptr; }
    const QString& path() const { return mPath; }

    QMutex& lock() { return mMutex; }
    // Whether the last failure said the file is damaged or not a database at all (as opposed
    // to busy, read-only or missing).
    bool lastFailureWasCorrupt() const { return mLastFailureCorrupt; }

    // A statement with no parameters and no rows (schema, transactions). lock() held.
    int exec(const char* inSql);
    // The rowid of the last row inserted on this connection. lock() held.
    qint64 lastInsertRowId() const;

    // A prepared statement; lock() held while it lives.
    class Statement {
    public:
        Statement(HXSqliteDb& inDb, const char* inSql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        bool isValid() const { return mStmt != nullptr; }
        // Parameters count from 1, as in the SQL.
        void bind(int inIndex, const QString& inText);
        void bind(int inIndex, const QByteArray& inBlob);
        void bind(int inIndex, qint64 inValue);
        // Runs one step: 0 and outHasRow true for a row, 0 and false when done, else
        // kHXStatusStore.
        int step(bool& outHasRow);
        // Runs to the end (statements without rows).
        int run();

        QString text(int inColumn) const;
        QByteArray blob(int inColumn) const;
        qint64 integer(int inColumn) const;
        // The column's bytes in place (valid until the next step) and their count, without a
        // copy; null for NULL or an empty value.
        const void* blobData(int inColumn, int* outBytes) const;
        bool isBlob(int inColumn) const;
        bool isText(int inColumn) const;

    private:
        HXSqliteDb& mDb;
        sqlite3_stmt* mStmt = nullptr;
        bool mBindFailed = false;
    };

private:
    // One open as asked; *outSettle tells whether settleWrites has work to do.
    int openOnce(const QString& inPath, const OpenOptions& inOptions, bool* outSettle);
    int settle(const QString& inPath, const OpenOptions& inOptions);
    int journalIsWal(bool* outWal);
    int fail(const char* inWhat, int inStatus);
    int harden();

    sqlite3* mDb = nullptr;
    QString mPath;
    QMutex mMutex;
    bool mLastFailureCorrupt = false;
};
