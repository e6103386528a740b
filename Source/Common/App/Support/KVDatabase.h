#pragma once

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

class KVDevelopPhoto;

namespace leveldb {
class DB;
}

class KVCullAnalysis;
class KVFaceAnalysis;
struct KVPhotoFeatures;

// Kavora's analysis store beside the catalog: a LevelDB folder of JSON and binary
// property-list values by text key (develop records, cull analyses, face lists, photo
// features and one version record). Reference counted; the controller holds the one
// reference. Reads and writes may come from several threads at once (LevelDB's handle is
// safe for that); open, close and reset run on the GUI thread while nothing else uses it.
class KVDatabase : public CBaseCore {
public:
    // {status, found}: a key that is not stored is status 0 and found false.
    using LookupResult = std::pair<int, bool>;

    static constexpr int kVersion = 14;

    KVDatabase();
    ~KVDatabase() override;

    // Opens or creates the store in the folder. A new store gets its version record. A damaged
    // store is repaired; when the repair fails, the store is set aside whole (as setAside does,
    // never deleted) and a new store takes its place; setAsideOnOpen then names the old one.
    // Any other failure: kHXStatusDatabaseOpen.
    int openDatabase(const HXQtPath& inFolder);
    // Where the last openDatabase moved a store it could not repair; empty when it did not.
    const QString& setAsideOnOpen() const { return mSetAsideOnOpen; }
    // Why the last openDatabase failed, in LevelDB's words; empty after a success.
    const QString& openError() const { return mOpenError; }
    void closeDatabase();
    bool isOpen() const { return mDB != nullptr; }

    int writeVersionInfo();
    // The "version" of the version record; 0 (with status 0) when the record or the member is
    // missing. A store that cannot be read, or a record that does not parse, is a failure.
    int readVersion(int& outVersion);
    // Moves a damaged store whole out of the way (to HXQtPathUtils::setAsideName of its folder,
    // never deleting it; outAside gets that name) and opens a new one with its version record
    // in its place. A store reached through a symbolic link is left alone (kHXStatusDatabaseOpen).
    int setAside(const HXQtPath& inFolder, QString& outAside);
    // Replaces an outdated store by an empty one holding only the current version record.
    // A store already at the current version is left alone. Only LevelDB's own files are
    // removed, and never through a symbolic link.
    int reset(const HXQtPath& inFolder);

    // Values under the key's UTF-8 bytes. Every write is one synchronous single-entry batch.
    int writeJson(const QString& inKey, const QJsonDocument& inDocument);
    LookupResult readJson(const QString& inKey, QJsonDocument& outDocument);
    // Binary property lists (QVariant form of HXCore/HXPropertyList.h).
    int writePropertyList(const QString& inKey, const QVariant& inValue);
    LookupResult readPropertyList(const QString& inKey, QVariant& outValue);
    int writeBytes(const QByteArray& inKey, const QByteArray& inValue);
    LookupResult readBytes(const QByteArray& inKey, QByteArray& outValue);

    // The develop record under its photo id. Write: no record or an empty id
    // kHXStatusBadInput, no store kHXStatusNoDatabase. Read: outRecord is emptied first and
    // holds a new record (one reference) when one is stored; no store kHXStatusNoDatabase, an
    // empty id kHXStatusEmptyID, a stored text that does not parse kHXStatusBadInput; a record
    // never written is 0 with no record. GUI thread and batch workers.
    int writeDevelopPhoto(const KVDevelopPhoto* inRecord);
    int readDevelopPhoto(const QString& inPhotoID, HXRef<KVDevelopPhoto>& outRecord);

    // --- Culling's records ----------------------------------------------------------------
    // Each needs an open store (kHXStatusNoDatabase otherwise); failures are logged.

    // The analysis's JSON under the cull-analysis key of its folder's path. A failure of the
    // analysis's toJson is returned and nothing is written.
    int writeCullAnalysis(const KVCullAnalysis* inAnalysis);
    // {"face_ids": [...]} in list order under the photo's face-analysis key, never the images.
    int writeFaceAnalysis(const QString& inPhotoID, const KVFaceAnalysis& inFaces);
    // The photo-features dictionary ("version" 1, "blurry_checked", "blurry", "blur_measure",
    // "faces_checked", and "faces" only when checked) as a binary property list. A face that cannot describe
    // itself ends it with that status and nothing is written.
    int writePhotoFeatures(const QString& inPhotoID, const KVPhotoFeatures& inFeatures);
    // {status, found}: found only when the stored bytes decoded; otherwise the decoder's status.
    LookupResult readPhotoFeatures(const QString& inPhotoID, KVPhotoFeatures& outFeatures);

    static QByteArray developKey(const QString& inPhotoID);
    static QString cullAnalysisKey(const QString& inFolderPath);
    static QString faceAnalysisKey(const QString& inPhotoID);
    static QString photoFeaturesKey(const QString& inPhotoID);
    static QString versionKey();

private:
    // The value under the key through inDecode, which turns the stored bytes into the caller's
    // form and returns its status; a decoding failure is that status with found false.
    LookupResult readDecoded(const QString& inKey, const std::function<int(const QByteArray&)>& inDecode);
    // The develop record's JSON under its key, the steps of writeDevelopPhoto and
    // readDevelopPhoto with their statuses.
    int writeDevelopJson(const QString& inPhotoID, const QJsonDocument& inDocument);
    int readDevelopJson(const QString& inPhotoID, QJsonDocument& outDocument, bool& outFound);
    // Closes the store and renames its folder to a free set-aside name (outAside).
    int moveAside(const HXQtPath& inFolder, QString& outAside);

    std::unique_ptr<leveldb::DB> mDB;
    QString mSetAsideOnOpen;
    QString mOpenError;
};
