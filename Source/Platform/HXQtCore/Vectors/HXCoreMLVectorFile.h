#pragma once

#include "HXQtCore/HXSqliteDb.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

// The file of a vector database: one SQLite file holding the entries (a key, a vector of
// 32-bit floats and a value, all bytes) and at most one thumbnail, in this schema and nothing
// else:
//
//   application_id 0x48584D56 ('HXMV'), user_version 1
//   vector_info(name TEXT PRIMARY KEY, value INTEGER NOT NULL)   "format", "dimension"
//   entries(id INTEGER PRIMARY KEY, key BLOB NOT NULL UNIQUE, vector BLOB NOT NULL,
//           value BLOB NOT NULL)                                 vector: little-endian floats
//   thumbnail(id INTEGER PRIMARY KEY CHECK (id = 1), image BLOB NOT NULL)   a PNG image
//
// Opening checks all of it before anything is read: the header values, every schema object
// (any trigger, view, other table or index is refused) with its exact statement, the format and
// dimension, and SQLite's own consistency check; rows are checked as they are loaded. Files are
// opened hardened (HXSqliteDb::OpenOptions::hardened) in every mode. Each write is one SQLite
// transaction in rollback-journal mode: a writer killed mid-write leaves a hot journal, which
// the next read-only open rolls back first (HXSqliteDb::OpenOptions::settleWrites), as it turns a
// file in WAL mode back to a rollback journal. Not thread-safe: the database serialises its
// calls.
class HXCoreMLVectorFile {
public:
    static constexpr quint32 kFormat = 0x10020;   // format 1 of 32-bit float vectors
    static constexpr int kMaxKeyBytes = 1024;
    static constexpr int kMaxValueBytes = 4 * 1024 * 1024;
    static constexpr qint64 kMaxEntries = 1000000;
    static constexpr int kMaxThumbnailSide = 4096;

    // A missing file is created (empty, with the schema) when writable and is kHXStatusNotFound
    // when read-only; any file that is not a vector database of this format and dimension is
    // kHXStatusDatabaseOpen, a format other than kFormat kHXStatusNotSupported. Logged.
    int open(const QString& inPath, bool inReadOnly, int inDimension, int inPageSize);
    void close();
    bool isReadOnly() const { return mReadOnly; }

    // Every entry in id order: inRow (id, key, vector of the dimension's floats) for each. A row
    // that breaks the format (a key that is empty or too long, a vector of another length or
    // with a value that is not finite, a value that is not bytes or too long, more than
    // kMaxEntries rows) ends the load with kHXStatusDatabaseOpen, logged; inRow may return a
    // failure to end it too.
    int loadEntries(const std::function<int(qint64 inID, const QByteArray& inKey, const float* inVector)>& inRow);

    // Adds an entry or replaces the vector and value of the entry with that key; its id out.
    int upsert(const QByteArray& inKey, const float* inVector, const QByteArray& inValue, qint64* outID);
    // Every entry's key and value in id order, until inEntry returns a failure (returned).
    int forEachValue(const std::function<int(const QByteArray& inKey, const QByteArray& inValue)>& inEntry);
    // The value of the entry with that id.
    int value(qint64 inID, QByteArray* outValue);

    int writeThumbnail(const QImage& inImage);
    bool hasThumbnail();
    // A null image and 0 when there is none; kHXStatusUnreadable for one that does not decode
    // as a PNG within the size limit (logged).
    int readThumbnail(QImage* outImage);

private:
    int createSchema();
    int checkSchema();
    int pragmaValue(const char* inSql, qint64* outValue);

    HXSqliteDb mDb;
    bool mReadOnly = true;
    int mDimension = 0;
};
