#include "HXCoreMLVectorFile.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Written to the file header by createSchema as decimal 1213746518 and compared first by
// checkSchema, so changing it shuts out every existing file.
constexpr qint64 kApplicationID = 0x48584D56;   // 'HXMV'
constexpr qint64 kSchemaVersion = 1;
// Bytes a thumbnail may take once decoded (a 4096 x 4096 RGBA image).
constexpr int kThumbnailAllocationMiB = 64;

const char* const kFormatName = "format";
const char* const kDimensionName = "dimension";

// The schema objects as SQLite keeps them: type, name, table and statement (none for the
// indexes that the constraints make). A file holds these and nothing else.
struct SchemaObject {
    const char* type;
    const char* name;
    const char* table;
    const char* sql;
};
// checkSchema compares these statements character by character with the text SQLite stored, so
// even a changed space makes existing files unopenable. The two index rows come from the TEXT
// primary key and the UNIQUE key; an INTEGER PRIMARY KEY is the rowid itself and gets no index.
// Tables that SQLite adds later, such as sqlite_stat1 from ANALYZE, are refused too.
const SchemaObject kSchema[] = {
    {"table", "vector_info", "vector_info", "CREATE TABLE vector_info(name TEXT PRIMARY KEY, value INTEGER NOT NULL)"},
    {"index", "sqlite_autoindex_vector_info_1", "vector_info", nullptr},
    {"table", "entries", "entries",
     "CREATE TABLE entries(id INTEGER PRIMARY KEY, key BLOB NOT NULL UNIQUE, vector BLOB NOT NULL, "
     "value BLOB NOT NULL)"},
    {"index", "sqlite_autoindex_entries_1", "entries", nullptr},
    {"table", "thumbnail", "thumbnail", "CREATE TABLE thumbnail(id INTEGER PRIMARY KEY CHECK (id = 1), image BLOB NOT NULL)"},
};

// Logs the reason and hands the status back, so a check can log and leave in one return statement.
int refuse(const QString& inPath, const QString& inWhy, int inStatus = kHXStatusDatabaseOpen)
{
    HXLog(HXLogLevel::Warning, QStringLiteral("Vector database %1: %2").arg(inPath, inWhy));
    HX_LOG_STATUS(inStatus);
    return inStatus;
}

} // namespace

int HXCoreMLVectorFile::open(const QString& inPath, bool inReadOnly, int inDimension, int inPageSize)
{
    // Must come before the lock below, since close takes the same lock itself.
    close();
    mReadOnly = inReadOnly;
    // Set before the file is opened because createSchema stores this value and checkSchema
    // compares the file with it.
    mDimension = inDimension;
    if (inDimension < 1)
        return refuse(inPath, QStringLiteral("no vector length"), kHXStatusBadInput);
    // Tested here so that a missing file gives kHXStatusNotFound rather than the general open
    // failure.
    if (inReadOnly && !QFileInfo::exists(inPath))
        return refuse(inPath, QStringLiteral("no such file"), kHXStatusNotFound);

    HXSqliteDb::OpenOptions options;
    options.readOnly = inReadOnly;
    options.hardened = true;
    options.pageSize = inPageSize;
    // A read-only open first rolls back what a writer that died left half-done, and leaves no
    // WAL files behind.
    options.settleWrites = inReadOnly;
    QMutexLocker lock(&mDb.lock());
    if (mDb.open(inPath, options) != kHXStatusOK)
        return refuse(inPath, QStringLiteral("not a database"));
    qint64 objects = 0, applicationID = 0;
    int status = pragmaValue("SELECT count(*) FROM sqlite_master", &objects);
    if (status == kHXStatusOK)
        status = pragmaValue("PRAGMA application_id", &applicationID);
    // Only a file with no schema objects and no application id counts as blank, so another
    // program's database is never given this schema. A blank file opened read-only goes to
    // checkSchema, which refuses it because its application id is 0.
    if (status == kHXStatusOK)
        status = objects == 0 && applicationID == 0 && !inReadOnly ? createSchema() : checkSchema();
    if (status != kHXStatusOK) {
        // Closes mDb directly because the lock is already held; the statements made by the helpers
        // are gone by now, as each lived only inside its function.
        mDb.close();
        HX_LOG_STATUS(status);
        return status;
    }
    return kHXStatusOK;
}

void HXCoreMLVectorFile::close()
{
    QMutexLocker lock(&mDb.lock());
    mDb.close();
}

// Runs any query whose first row starts with an integer, which is why open also uses it for
// count(*). The output is left untouched on failure.
int HXCoreMLVectorFile::pragmaValue(const char* inSql, qint64* outValue)
{
    HXSqliteDb::Statement statement(mDb, inSql);
    bool hasRow = false;
    if (statement.step(hasRow) != kHXStatusOK || !hasRow)
        return refuse(mDb.path(), QStringLiteral("unreadable header"));
    *outValue = statement.integer(0);
    return kHXStatusOK;
}

int HXCoreMLVectorFile::createSchema()
{
    HX_CHECK(mDb.exec("BEGIN IMMEDIATE"));
    // The header values are this file format's constants, not anybody's text.
    const QByteArray header = "PRAGMA application_id = " + QByteArray::number(kApplicationID)
                              + "; PRAGMA user_version = " + QByteArray::number(kSchemaVersion);
    int status = mDb.exec(header.constData());
    for (const SchemaObject& object : kSchema) {
        // Entries without a statement are skipped: SQLite makes those indexes itself while
        // creating their tables.
        if (status == kHXStatusOK && object.sql)
            status = mDb.exec(object.sql);
    }
    const std::pair<const char*, qint64> info[] = {{kFormatName, kFormat}, {kDimensionName, mDimension}};
    for (const auto& entry : info) {
        if (status != kHXStatusOK)
            break;
        HXSqliteDb::Statement insert(mDb, "INSERT INTO vector_info(name, value) VALUES(?, ?)");
        insert.bind(1, QString::fromLatin1(entry.first));
        insert.bind(2, entry.second);
        status = insert.run();
    }
    if (status == kHXStatusOK)
        status = mDb.exec("COMMIT");
    // Reached by a failure at any step, since each later step is skipped once status is set; a
    // failed COMMIT is rolled back as well.
    if (status != kHXStatusOK) {
        mDb.exec("ROLLBACK");
        HX_LOG_STATUS(status);
    }
    return status;
}

// Goes from cheap to costly: header values, then the schema, then SQLite's consistency check, and
// only then the rows of vector_info. Each step relies on the one before, so keep the order.
int HXCoreMLVectorFile::checkSchema()
{
    const QString path = mDb.path();
    qint64 applicationID = 0, version = 0;
    HX_CHECK(pragmaValue("PRAGMA application_id", &applicationID));
    HX_CHECK(pragmaValue("PRAGMA user_version", &version));
    if (applicationID != kApplicationID)
        return refuse(path, QStringLiteral("not a vector database"));
    if (version != kSchemaVersion)
        return refuse(path, QStringLiteral("schema version %1").arg(version), kHXStatusNotSupported);

    // Every object, compared with the schema before any of them is used.
    int found = 0;
    {
        HXSqliteDb::Statement objects(mDb, "SELECT type, name, tbl_name, sql FROM sqlite_master");
        bool hasRow = false;
        int step = kHXStatusOK;
        while ((step = objects.step(hasRow)) == kHXStatusOK && hasRow) {
            bool known = false;
            for (const SchemaObject& object : kSchema) {
                // SQLite stores NULL as the statement of an index made by a constraint, so for
                // those the column must not be text.
                known = objects.text(0) == QLatin1String(object.type) && objects.text(1) == QLatin1String(object.name)
                        && objects.text(2) == QLatin1String(object.table)
                        && (object.sql ? objects.text(3) == QLatin1String(object.sql) : !objects.isText(3));
                // Without leaving the loop here, the next object would overwrite the match with
                // false.
                if (known)
                    break;
            }
            if (!known)
                return refuse(path, QStringLiteral("unexpected %1 \"%2\" in the schema").arg(objects.text(0), objects.text(1)));
            ++found;
        }
        if (step != kHXStatusOK)
            return refuse(path, QStringLiteral("unreadable schema"));
    }
    // Names are unique within a schema, so five known rows mean that each of the five expected
    // objects is there once. Fewer means one is missing.
    if (found != int(std::size(kSchema)))
        return refuse(path, QStringLiteral("incomplete schema"));

    {
        // The argument 1 stops at the first problem; a sound file yields the single row "ok".
        HXSqliteDb::Statement check(mDb, "PRAGMA quick_check(1)");
        bool hasRow = false;
        if (check.step(hasRow) != kHXStatusOK || !hasRow || check.text(0) != QLatin1String("ok"))
            return refuse(path, QStringLiteral("damaged file"));
    }

    // The -1 defaults match no accepted value, so two rows with a wrong name among them still fail
    // below.
    qint64 format = -1, dimension = -1;
    int rows = 0;
    HXSqliteDb::Statement info(mDb, "SELECT name, value FROM vector_info");
    bool hasRow = false;
    int step = kHXStatusOK;
    while ((step = info.step(hasRow)) == kHXStatusOK && hasRow) {
        ++rows;
        if (info.text(0) == QLatin1String(kFormatName))
            format = info.integer(1);
        else if (info.text(0) == QLatin1String(kDimensionName))
            dimension = info.integer(1);
    }
    if (step != kHXStatusOK || rows != 2)
        return refuse(path, QStringLiteral("unreadable vector information"));
    // Logged in hexadecimal, to read like kFormat: 65568 appears as 10020.
    if (format != kFormat)
        return refuse(path, QStringLiteral("format %1").arg(format, 0, 16), kHXStatusNotSupported);
    if (dimension != mDimension)
        return refuse(path, QStringLiteral("vectors of %1 values where %2 are expected").arg(dimension).arg(mDimension));
    return kHXStatusOK;
}

// Rows are checked and passed on one at a time, so when a later row fails, inRow has already seen
// the earlier ones and the caller must discard them. inRow runs with the database lock held, and
// its vector pointer is valid only during the call, because the same buffer is refilled for the
// next row.
int HXCoreMLVectorFile::loadEntries(
    const std::function<int(qint64 inID, const QByteArray& inKey, const float* inVector)>& inRow)
{
    QMutexLocker lock(&mDb.lock());
    const QString path = mDb.path();
    // For example, 512 floats make 2048 bytes; a stored vector of any other size is refused.
    const int vectorBytes = mDimension * int(sizeof(float));
    std::vector<float> vector(static_cast<size_t>(mDimension));
    // Asks for the type and length of each value instead of its bytes, so loading does not copy
    // values of up to 4 MiB. The type matters because length() counts characters for text but
    // bytes for a blob.
    HXSqliteDb::Statement rows(mDb, "SELECT id, key, vector, typeof(value), length(value) FROM entries ORDER BY id");
    qint64 count = 0;
    bool hasRow = false;
    int step = kHXStatusOK;
    while ((step = rows.step(hasRow)) == kHXStatusOK && hasRow) {
        if (++count > kMaxEntries)
            return refuse(path, QStringLiteral("more than %1 entries").arg(kMaxEntries));
        const QByteArray key = rows.blob(1);
        if (!rows.isBlob(1) || key.isEmpty() || key.size() > kMaxKeyBytes)
            return refuse(path, QStringLiteral("entry %1 has no usable key").arg(rows.integer(0)));
        if (rows.text(3) != QLatin1String("blob") || rows.integer(4) > kMaxValueBytes)
            return refuse(path, QStringLiteral("entry %1 has no usable value").arg(rows.integer(0)));
        int bytes = 0;
        const void* data = rows.blobData(2, &bytes);
        if (!data || bytes != vectorBytes)
            return refuse(path, QStringLiteral("entry %1 has a vector of %2 bytes").arg(rows.integer(0)).arg(bytes));
        const auto* raw = static_cast<const uchar*>(data);
        for (int i = 0; i < mDimension; ++i) {
            // Reads through a byte pointer, so the blob needs no float alignment and the result is
            // the same on big-endian machines.
            vector[size_t(i)] = qFromLittleEndian<float>(raw + i * sizeof(float));
            if (!std::isfinite(vector[size_t(i)]))
                return refuse(path, QStringLiteral("entry %1 has a value that is not a number").arg(rows.integer(0)));
        }
        const int status = inRow(rows.integer(0), key, vector.data());
        if (status != kHXStatusOK) {
            HX_LOG_STATUS(status);
            return status;
        }
    }
    if (step != kHXStatusOK)
        return refuse(path, QStringLiteral("unreadable entries"));
    return kHXStatusOK;
}

// Checks neither lengths nor floats: the caller must pass mDimension finite floats and a key and
// value within the limits, or loadEntries will refuse the file later. Use outID only when
// kHXStatusOK is returned, since it is set before the write completes.
int HXCoreMLVectorFile::upsert(const QByteArray& inKey, const float* inVector, const QByteArray& inValue, qint64* outID)
{
    QByteArray vector(mDimension * int(sizeof(float)), Qt::Uninitialized);
    for (int i = 0; i < mDimension; ++i)
        qToLittleEndian<float>(inVector[i], vector.data() + i * sizeof(float));
    QMutexLocker lock(&mDb.lock());
    // Updating in place keeps the id of an existing key, and so its position in id order; INSERT
    // OR REPLACE would delete the row and add a new one. RETURNING gives the id in both cases.
    HXSqliteDb::Statement insert(mDb, "INSERT INTO entries(key, vector, value) VALUES(?, ?, ?) "
                                      "ON CONFLICT(key) DO UPDATE SET vector = excluded.vector, value = excluded.value "
                                      "RETURNING id");
    insert.bind(1, inKey);
    insert.bind(2, vector);
    insert.bind(3, inValue);
    bool hasRow = false;
    int status = insert.step(hasRow);
    if (status == kHXStatusOK && !hasRow)
        status = kHXStatusStore;
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    *outID = insert.integer(0);
    // The statement completes (and its write commits) on its last step.
    HX_CHECK(insert.run());
    return kHXStatusOK;
}

// inEntry runs under the database lock. Unlike loadEntries, this does not check types or lengths
// again.
int HXCoreMLVectorFile::forEachValue(
    const std::function<int(const QByteArray& inKey, const QByteArray& inValue)>& inEntry)
{
    QMutexLocker lock(&mDb.lock());
    HXSqliteDb::Statement rows(mDb, "SELECT key, value FROM entries ORDER BY id");
    bool hasRow = false;
    int step = kHXStatusOK;
    while ((step = rows.step(hasRow)) == kHXStatusOK && hasRow) {
        const int status = inEntry(rows.blob(0), rows.blob(1));
        if (status != kHXStatusOK) {
            HX_LOG_STATUS(status);
            return status;
        }
    }
    if (step != kHXStatusOK)
        return refuse(mDb.path(), QStringLiteral("unreadable entries"));
    return kHXStatusOK;
}

int HXCoreMLVectorFile::value(qint64 inID, QByteArray* outValue)
{
    QMutexLocker lock(&mDb.lock());
    HXSqliteDb::Statement select(mDb, "SELECT value FROM entries WHERE id = ?");
    select.bind(1, inID);
    bool hasRow = false;
    HX_CHECK(select.step(hasRow));
    if (!hasRow) {
        HX_LOG_STATUS(kHXStatusNotFound);
        return kHXStatusNotFound;
    }
    *outValue = select.blob(0);
    return kHXStatusOK;
}

int HXCoreMLVectorFile::writeThumbnail(const QImage& inImage)
{
    if (inImage.isNull()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // Only shrinks, keeping the proportions: 8192 x 2048 becomes 4096 x 1024. Without it,
    // readThumbnail would refuse the larger image.
    const QImage image = inImage.width() > kMaxThumbnailSide || inImage.height() > kMaxThumbnailSide
                             ? inImage.scaled(kMaxThumbnailSide, kMaxThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : inImage;
    // Encoded before the lock is taken, so slow compression does not hold up other calls.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    QMutexLocker lock(&mDb.lock());
    // The fixed id 1 makes each write replace the last, and the table's CHECK allows no other id.
    HXSqliteDb::Statement insert(mDb, "INSERT OR REPLACE INTO thumbnail(id, image) VALUES(1, ?)");
    insert.bind(1, png);
    HX_CHECK(insert.run());
    return kHXStatusOK;
}

// A failed query also answers false, so false does not prove that there is no thumbnail.
bool HXCoreMLVectorFile::hasThumbnail()
{
    QMutexLocker lock(&mDb.lock());
    HXSqliteDb::Statement select(mDb, "SELECT count(*) FROM thumbnail");
    bool hasRow = false;
    return select.step(hasRow) == kHXStatusOK && hasRow && select.integer(0) > 0;
}

int HXCoreMLVectorFile::readThumbnail(QImage* outImage)
{
    *outImage = QImage();
    QByteArray png;
    {
        QMutexLocker lock(&mDb.lock());
        HXSqliteDb::Statement select(mDb, "SELECT image FROM thumbnail WHERE id = 1");
        bool hasRow = false;
        HX_CHECK(select.step(hasRow));
        if (!hasRow)
            return kHXStatusOK;
        // Taken out of the block so that decoding runs after the statement has ended and the lock
        // is released.
        png = select.blob(0);
    }
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    // Keeps the reader to PNG; otherwise it could pick another decoder from the stored bytes.
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(kThumbnailAllocationMiB);
    // Comes from the image header, so oversized dimensions are refused before any pixels are
    // decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxThumbnailSide || size.height() > kMaxThumbnailSide || !reader.read(outImage)) {
        *outImage = QImage();
        return refuse(mDb.path(), QStringLiteral("unreadable thumbnail"), kHXStatusUnreadable);
    }
    return kHXStatusOK;
}
