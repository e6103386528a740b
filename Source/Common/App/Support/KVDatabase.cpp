#include "KVDatabase.h"

#include "Common/App/Cull/KVCullAnalysis.h"
#include "Common/App/Cull/KVFaceAnalysis.h"
#include "Common/App/Cull/KVPhotoFeatures.h"
#include "Common/App/Develop/KVDevelopPhoto.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXPropertyList.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXLevelDB.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <leveldb/db.h>

#include <cerrno>

namespace {

// These strings are part of the stored data: with a changed spelling, records already written
// would no longer be found.
const char* const kVersionKey = "version_info";
const char* const kVersionMember = "version";
const char* const kDevelopKeyFormat = "develop-%1";
const char* const kCullAnalysisKeyFormat = "cull-analysis-%1";
const char* const kFaceAnalysisKeyFormat = "face-analysis-%1";
const char* const kPhotoFeaturesKeyFormat = "photo-features-%1";
const char* const kFaceIDsMember = "face_ids";
// Written inside each photo features record and separate from kVersion, so changing it does not
// make reset empty the store.
const int kPhotoFeaturesVersion = 1;

// A store folder reached through a symbolic link is never emptied or moved: its files belong
// to whatever the link points at. kHXStatusDatabaseOpen (logged) for such a folder, else 0.
int refuseLinkedStore(const HXQtPath& inFolder, const char* inDoing)
{
    if (!HXLevelDB::isLink(inFolder))
        return kHXStatusOK;
    HXLog(HXLogLevel::Error, QStringLiteral("KVDatabase: not %1 a store reached through a link: %2")
                                 .arg(QLatin1String(inDoing), inFolder.path()));
    HX_LOG_STATUS(kHXStatusDatabaseOpen);
    return kHXStatusDatabaseOpen;
}

} // namespace

KVDatabase::KVDatabase() = default;

// Closing here as well keeps a released object from leaking the store's handle and lock.
KVDatabase::~KVDatabase() = default;

int KVDatabase::openDatabase(const HXQtPath& inFolder)
{
    closeDatabase();
    mSetAsideOnOpen.clear();
    mOpenError.clear();
    // A store is there once LevelDB has written its CURRENT file; an empty folder is a new store.
    const bool existed = QFileInfo::exists(inFolder.child(QStringLiteral("CURRENT")).path());
    const std::string name = HXLevelDB::storeName(inFolder);
    const leveldb::Options options = HXLevelDB::openOptions();

    leveldb::DB* db = nullptr;
    leveldb::Status status = leveldb::DB::Open(options, name, &db);
    if (status.ok()) {
        mDB.reset(db);
        if (!existed)
            HX_CHECK(writeVersionInfo());
        return kHXStatusOK;
    }

    const int systemError = errno;
    HXLog(HXLogLevel::Error, QString::asprintf("leveldb::DB::Open() error: %d\n", systemError));
    HXLevelDB::logStatus("leveldb::DB::Open", status);
    mOpenError = QString::fromStdString(status.ToString());
    if (!existed || !status.IsCorruption()) {
        HX_LOG_STATUS(kHXStatusDatabaseOpen);
        return kHXStatusDatabaseOpen;
    }

    status = leveldb::RepairDB(name, options);
    if (!status.ok()) {
        HXLog(HXLogLevel::Error, QStringLiteral("KVDatabase::openDatabase Repair Failed"));
        HXLevelDB::logStatus("leveldb::RepairDB", status);
        // What cannot be repaired is kept whole beside a new, empty store, never deleted: the
        // program goes on, and the old files stay for whoever can rescue them.
        QString aside;
        HX_CHECK(moveAside(inFolder, aside));
        HX_CHECK(openDatabase(inFolder));
        mSetAsideOnOpen = aside;
        return kHXStatusOK;
    }
    db = nullptr;
    status = leveldb::DB::Open(options, name, &db);
    if (!status.ok()) {
        HXLevelDB::logStatus("leveldb::DB::Open after repair", status);
        mOpenError = QString::fromStdString(status.ToString());
        HX_LOG_STATUS(kHXStatusDatabaseOpen);
        return kHXStatusDatabaseOpen;
    }
    mDB.reset(db);
    return kHXStatusOK;
}

// Destroying the LevelDB object releases the folder's lock. Calling this with no store open does
// nothing.
void KVDatabase::closeDatabase()
{
    mDB.reset();
}

int KVDatabase::writeVersionInfo()
{
    QJsonObject record;
    record.insert(QLatin1String(kVersionMember), kVersion);
    HX_CHECK(writeJson(versionKey(), QJsonDocument(record)));
    return kHXStatusOK;
}

// Gives 0 with an OK status when the record is missing or its version is not a number; only a
// failed read is an error.
int KVDatabase::readVersion(int& outVersion)
{
    outVersion = 0;
    QJsonDocument document;
    const LookupResult result = readJson(versionKey(), document);
    HX_CHECK(result.first);
    if (result.second)
        outVersion = document.object().value(QLatin1String(kVersionMember)).toInt(0);
    return kHXStatusOK;
}

// Leaves no store open on success, so the caller has to open one again. outAside is filled only
// once the rename has worked; empty means nothing was moved.
int KVDatabase::moveAside(const HXQtPath& inFolder, QString& outAside)
{
    outAside.clear();
    // Checked before closing, so a refusal leaves an open store usable.
    HX_CHECK(refuseLinkedStore(inFolder, "setting aside"));
    // The store's files must be closed before their folder is renamed, since some systems refuse
    // to rename a folder with open files.
    closeDatabase();
    const QString aside = HXQtPathUtils::setAsideName(inFolder.path());
    if (!QDir().rename(inFolder.path(), aside)) {
        HXLog(HXLogLevel::Error, QStringLiteral("KVDatabase: could not move the damaged store %1 to %2").arg(inFolder.path(), aside));
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    HXLog(HXLogLevel::Warning, QStringLiteral("KVDatabase: the damaged store was set aside as %1").arg(aside));
    outAside = aside;
    return kHXStatusOK;
}

// Reports the new name through outAside alone, because openDatabase clears mSetAsideOnOpen. The
// name is still filled in when the reopening fails.
int KVDatabase::setAside(const HXQtPath& inFolder, QString& outAside)
{
    HX_CHECK(moveAside(inFolder, outAside));
    HX_CHECK(openDatabase(inFolder));
    return kHXStatusOK;
}

// Needs an open store, since the version is read from it. Any version other than kVersion, higher
// or lower, ends in an empty store; a matching one is left untouched.
int KVDatabase::reset(const HXQtPath& inFolder)
{
    int version = 0;
    HX_CHECK(readVersion(version));
    if (version == kVersion)
        return kHXStatusOK;
    HX_CHECK(refuseLinkedStore(inFolder, "resetting"));
    // LevelDB cannot destroy a store whose lock is still held, so the handle goes first.
    closeDatabase();
    HX_CHECK(HXLevelDB::destroyStore(inFolder));
    HX_CHECK(openDatabase(inFolder));
    // openDatabase stamps the version only if the folder was gone. Destroying a store can leave
    // the folder behind, for instance when it holds other files, so the record is written here in
    // any case.
    HX_CHECK(writeVersionInfo());
    return kHXStatusOK;
}

int KVDatabase::writeBytes(const QByteArray& inKey, const QByteArray& inValue)
{
    if (!mDB) {
        HX_LOG_STATUS(kHXStatusNoDatabase);
        return kHXStatusNoDatabase;
    }
    HX_CHECK(HXLevelDB::write(mDB.get(), inKey, inValue));
    return kHXStatusOK;
}

// Has three outcomes: a failure is {status, false}, an absent key {kHXStatusOK, false}, a stored
// value {kHXStatusOK, true}. Callers have to test the status before the flag.
KVDatabase::LookupResult KVDatabase::readBytes(const QByteArray& inKey, QByteArray& outValue)
{
    outValue.clear();
    if (!mDB) {
        HX_LOG_STATUS(kHXStatusNoDatabase);
        return {kHXStatusNoDatabase, false};
    }
    const LookupResult result = HXLevelDB::read(mDB.get(), inKey, outValue);
    if (result.first != kHXStatusOK)
        HX_LOG_STATUS(result.first);
    return result;
}

int KVDatabase::writeJson(const QString& inKey, const QJsonDocument& inDocument)
{
    HX_CHECK(writeBytes(inKey.toUtf8(), inDocument.toJson(QJsonDocument::Compact)));
    return kHXStatusOK;
}

// Runs inDecode only on a value that was found. When decoding fails, the flag is false as well, so
// a caller never sees "found" together with an unusable value.
KVDatabase::LookupResult KVDatabase::readDecoded(const QString& inKey, const std::function<int(const QByteArray&)>& inDecode)
{
    QByteArray bytes;
    const LookupResult lookup = readBytes(inKey.toUtf8(), bytes);
    if (lookup.first != kHXStatusOK) {
        HX_LOG_STATUS(lookup.first);
        return lookup;
    }
    if (!lookup.second)
        return lookup;
    const int status = inDecode(bytes);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return {status, false};
    }
    return {kHXStatusOK, true};
}

KVDatabase::LookupResult KVDatabase::readJson(const QString& inKey, QJsonDocument& outDocument)
{
    outDocument = QJsonDocument();
    // Capturing by reference works because readDecoded calls the decoder before it returns and
    // does not keep it.
    return readDecoded(inKey, [&](const QByteArray& inBytes) {
        QJsonParseError error;
        // On a parse error fromJson returns a null document, so outDocument holds no partial
        // content.
        outDocument = QJsonDocument::fromJson(inBytes, &error);
        if (error.error == QJsonParseError::NoError)
            return int(kHXStatusOK);
        HXLog(HXLogLevel::Error, QStringLiteral("KVDatabase: the value of %1 is not JSON: %2").arg(inKey, error.errorString()));
        return int(kHXStatusBadInput);
    });
}

int KVDatabase::writePropertyList(const QString& inKey, const QVariant& inValue)
{
    QByteArray bytes;
    HX_CHECK(HXUtilsCreatePropertyListData(inValue, kHXPropertyListBinaryFormat, bytes));
    HX_CHECK(writeBytes(inKey.toUtf8(), bytes));
    return kHXStatusOK;
}

KVDatabase::LookupResult KVDatabase::readPropertyList(const QString& inKey, QVariant& outValue)
{
    outValue = QVariant();
    return readDecoded(inKey, [&](const QByteArray& inBytes) {
        const int status = HXUtilsCreatePropertyListFromData(inBytes, outValue);
        // Drops whatever a failed conversion may have left, so the caller gets either a full value
        // or an invalid QVariant.
        if (status != kHXStatusOK)
            outValue = QVariant();
        return status;
    });
}

int KVDatabase::writeDevelopJson(const QString& inPhotoID, const QJsonDocument& inDocument)
{
    // An empty ID would give the bare key "develop-", one record shared by every photo without an
    // ID. The ID is tested before the store here and after it in readDevelopJson, and the two
    // return different statuses for it.
    if (inPhotoID.isEmpty()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    if (!mDB) {
        HX_LOG_STATUS(kHXStatusNoDatabase);
        return kHXStatusNoDatabase;
    }
    HX_CHECK(writeBytes(developKey(inPhotoID), inDocument.toJson(QJsonDocument::Compact)));
    return kHXStatusOK;
}

int KVDatabase::readDevelopJson(const QString& inPhotoID, QJsonDocument& outDocument, bool& outFound)
{
    outDocument = QJsonDocument();
    outFound = false;
    if (!mDB) {
        HX_LOG_STATUS(kHXStatusNoDatabase);
        return kHXStatusNoDatabase;
    }
    if (inPhotoID.isEmpty()) {
        HX_LOG_STATUS(kHXStatusEmptyID);
        return kHXStatusEmptyID;
    }
    // readJson takes text, so the UTF-8 key is decoded here and encoded again further down, which
    // yields the same bytes.
    const LookupResult lookup = readJson(QString::fromUtf8(developKey(inPhotoID)), outDocument);
    HX_CHECK(lookup.first);
    outFound = lookup.second;
    return kHXStatusOK;
}

int KVDatabase::writeDevelopPhoto(const KVDevelopPhoto* inRecord)
{
    if (!inRecord) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HX_CHECK(writeDevelopJson(inRecord->photo_id, inRecord->toJson()));
    return kHXStatusOK;
}

// outRecord stays null with an OK status when the photo has no stored record, so callers must test
// it before use.
int KVDatabase::readDevelopPhoto(const QString& inPhotoID, HXRef<KVDevelopPhoto>& outRecord)
{
    outRecord.reset();
    QJsonDocument document;
    bool found = false;
    HX_CHECK(readDevelopJson(inPhotoID, document, found));
    if (found) {
        outRecord = HXRef<KVDevelopPhoto>::make();
        outRecord->fromJson(document.object());
    }
    return kHXStatusOK;
}

int KVDatabase::writeCullAnalysis(const KVCullAnalysis* inAnalysis)
{
    if (!inAnalysis) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    QJsonDocument document;
    HX_CHECK(inAnalysis->toJson(document));
    // Keyed by the analysed folder's path, not by a photo, so a new analysis of the same folder
    // replaces the earlier one.
    HX_CHECK(writeJson(cullAnalysisKey(inAnalysis->mAnalyzePath.path()), document));
    return kHXStatusOK;
}

int KVDatabase::writeFaceAnalysis(const QString& inPhotoID, const KVFaceAnalysis& inFaces)
{
    QJsonObject record;
    record.insert(QLatin1String(kFaceIDsMember), QJsonArray::fromStringList(inFaces.faceIds()));
    HX_CHECK(writeJson(faceAnalysisKey(inPhotoID), QJsonDocument(record)));
    return kHXStatusOK;
}

int KVDatabase::writePhotoFeatures(const QString& inPhotoID, const KVPhotoFeatures& inFeatures)
{
    QVariantMap value;
    value.insert(QStringLiteral("version"), qint64(kPhotoFeaturesVersion));
    value.insert(QStringLiteral("blurry_checked"), inFeatures.blurryChecked);
    value.insert(QStringLiteral("blurry"), inFeatures.blurry);
    value.insert(QStringLiteral("blur_measure"), qint64(inFeatures.blurMeasure));
    value.insert(QStringLiteral("faces_checked"), inFeatures.facesChecked);
    if (inFeatures.facesChecked) {
        QVariantList faces;
        for (const HXCoreMLFace& face : inFeatures.faces) {
            QVariantMap info;
            HX_CHECK(face.createInfo(info));
            faces.append(info);
        }
        value.insert(QStringLiteral("faces"), faces);
    }
    HX_CHECK(writePropertyList(photoFeaturesKey(inPhotoID), value));
    return kHXStatusOK;
}

KVDatabase::LookupResult KVDatabase::readPhotoFeatures(const QString& inPhotoID, KVPhotoFeatures& outFeatures)
{
    // Reset first, so a photo without a record yields default features instead of the caller's old
    // values.
    outFeatures = KVPhotoFeatures();
    return readDecoded(photoFeaturesKey(inPhotoID),
                       [&](const QByteArray& inBytes) { return KVPhotoFeatures::fromData(inBytes, outFeatures); });
}

// Photo ID "42" gives "develop-42". The prefix keeps this record apart from the same photo's
// "face-analysis-42" and "photo-features-42".
QByteArray KVDatabase::developKey(const QString& inPhotoID)
{
    return QString::fromLatin1(kDevelopKeyFormat).arg(inPhotoID).toUtf8();
}

QString KVDatabase::cullAnalysisKey(const QString& inFolderPath)
{
    return QString::fromLatin1(kCullAnalysisKeyFormat).arg(inFolderPath);
}

QString KVDatabase::faceAnalysisKey(const QString& inPhotoID)
{
    return QString::fromLatin1(kFaceAnalysisKeyFormat).arg(inPhotoID);
}

QString KVDatabase::photoFeaturesKey(const QString& inPhotoID)
{
    return QString::fromLatin1(kPhotoFeaturesKeyFormat).arg(inPhotoID);
}

// Has no ID part and shares no prefix with the other keys, so no photo ID or path can produce it.
QString KVDatabase::versionKey()
{
    return QString::fromLatin1(kVersionKey);
}
