#include "KVLookDBInfo.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QFileInfo>

namespace {

// The vector database's format: format 1 of 32-bit float vectors.
constexpr quint32 kLookFileFormat = 0x10020;
// SQLite pages of a new look file.
constexpr quint64 kLookFilePageSize = 4096;

} // namespace

KVLookDBInfo::KVLookDBInfo(const HXQtPath& inPath, bool inReadOnly) : KVLookDBInfo(inPath, inPath.baseName(), inReadOnly)
{
}

KVLookDBInfo::KVLookDBInfo(const HXQtPath& inPath, const QString& inName, bool inReadOnly)
    : mReadOnly(inReadOnly), mPath(inPath), mName(inName)
{
}

// The database goes first (closing the file), then the rest.
KVLookDBInfo::~KVLookDBInfo()
{
    mDatabase.reset();
}

QString KVLookDBInfo::fileNameFor(const QString& inName)
{
    return QStringLiteral("%1.db").arg(inName);
}

HXCoreMLVectorDatabaseOptions KVLookDBInfo::databaseOptions(bool inReadOnly)
{
    HXCoreMLVectorDatabaseOptions options;
    options.shape = HXCoreMLShape(QVector<qint64>{1, kEmbeddingLength});
    options.format = kLookFileFormat;
    // Keys are photo ids, which are uuids.
    options.keyLengthHint = quint64(HXQtStringUtils::createUniqueID().size());
    options.pageSize = kLookFilePageSize;
    options.readOnly = inReadOnly;
    return options;
}

int KVLookDBInfo::open()
{
    mDatabase.reset();
    auto database = HXRef<HXCoreMLVectorDatabase>::make();
    const std::filesystem::path path(mPath.platformSpecificPath().toStdU16String());
    // A database that fails to open goes with the local reference.
    HX_CHECK(database->open(databaseOptions(mReadOnly), path));
    mDatabase = database;
    return kHXStatusOK;
}

int KVLookDBInfo::setReadOnly(bool inReadOnly)
{
    if (mReadOnly == inReadOnly)
        return kHXStatusOK;
    mDatabase.reset();
    mReadOnly = inReadOnly;
    const int status = open();
    if (status == kHXStatusOK)
        return kHXStatusOK;
    HX_LOG_STATUS(status);
    mReadOnly = !inReadOnly;
    const int back = open();
    if (back != kHXStatusOK)
        HX_LOG_STATUS(back);
    return status;
}

int KVLookDBInfo::rename(const QString& inNewName)
{
    const HXQtPath source = mPath;
    const QString oldName = mName;
    const HXQtPath target = mPath.parent().child(fileNameFor(inNewName));
    const QFileInfo existing(target.path());
    if (existing.exists() || existing.isSymLink()) {
        HXLog(HXLogLevel::Warning, QStringLiteral("Look %1 not renamed: %2 exists").arg(oldName, target.path()));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    mDatabase.reset();
    int status = HXQtPathUtils::moveFile(source, target);
    if (status == kHXStatusOK) {
        mPath = target;
        mName = inNewName;
        status = open();
        if (status == kHXStatusOK)
            return kHXStatusOK;
        HX_LOG_STATUS(status);
        // The file goes back under its old name; should even that fail, the look stays closed
        // under the new one.
        const int back = HXQtPathUtils::moveFile(target, source);
        if (back != kHXStatusOK) {
            HX_LOG_STATUS(back);
            return status;
        }
    }
    HX_LOG_STATUS(status);
    mPath = source;
    mName = oldName;
    const int reopened = open();
    if (reopened != kHXStatusOK)
        HX_LOG_STATUS(reopened);
    return status;
}
