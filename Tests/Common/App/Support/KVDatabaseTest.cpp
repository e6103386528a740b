/*
 * Exercises the photo database on real LevelDB folders in temporary directories: opening, repair,
 * record round trips, key spelling, reset and setting a store aside. Several tests write through
 * KVDatabase, close it and then read the folder with LevelDB directly, so the stored bytes are
 * checked independently of the code that reads them back. The close has to come first, because
 * LevelDB locks an open store against a second opening. Failures are checked by their returned
 * status and often also by the log entries that HXLogCapture collects.
 */
#include "Common/App/Cull/KVCullAnalysis.h"
#include "Common/App/Cull/KVFaceAnalysis.h"
#include "Common/App/Cull/KVPhotoFeatures.h"
#include "Common/App/Develop/KVDevelopPhoto.h"
#include "Common/App/Support/KVDatabase.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXPropertyList.h"
#include "HXCore/HXStatus.h"
#include "Support/KVTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include <leveldb/db.h>

#include <gtest/gtest.h>

namespace {

using Records = QMap<QByteArray, QByteArray>;

// Everything the store folder holds, read with LevelDB itself (the store must be closed).
Records allRecords(const QString& inFolder)
{
    Records records;
    leveldb::DB* raw = nullptr;
    // The default options do not create a missing store, so a wrong path fails here instead of
    // giving an empty result. Opening lets LevelDB replay its log and write new files, so a
    // fileSnapshot() meant to show the folder untouched has to be taken before this call.
    const leveldb::Status status = leveldb::DB::Open(leveldb::Options(), QFile::encodeName(inFolder).toStdString(), &raw);
    EXPECT_TRUE(status.ok()) << status.ToString();
    // Owns the store from here on, so it is closed and its lock released on return. After a failed
    // open the pointer is null and the caller gets an empty map.
    std::unique_ptr<leveldb::DB> db(raw);
    if (!db)
        return records;
    // Declared after db and so destroyed before it, as LevelDB requires of its iterators.
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
    // The key and value slices are valid only until the iterator moves, so the bytes are copied.
    // Their sizes are passed along because binary values may contain zero bytes.
    for (it->SeekToFirst(); it->Valid(); it->Next())
        records.insert(QByteArray(it->key().data(), qsizetype(it->key().size())),
                       QByteArray(it->value().data(), qsizetype(it->value().size())));
    return records;
}

// Name, size and content hash of every file in the folder.
QMap<QString, QByteArray> fileSnapshot(const QString& inFolder)
{
    QMap<QString, QByteArray> snapshot;
    // Hidden files are included, while subfolders are not listed or entered.
    for (const QFileInfo& info : QDir(inFolder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(info.filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        snapshot.insert(info.fileName(), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return snapshot;
}

// Does not check the parse: malformed text gives a null document, so callers must pass valid JSON.
QJsonDocument json(const char* inText)
{
    return QJsonDocument::fromJson(QByteArray(inText));
}

// The exact bytes of a current version record. The number has to follow KVDatabase::kVersion; when
// that changes, this record and the rows of the reset test (13 and 15 as outdated, 14 as current)
// must change with it.
const QByteArray kVersionRecord = QByteArrayLiteral(R"({"version":14})");

// GoogleTest builds a new fixture for each test. SetUp() only names the store folder inside a
// temporary directory; the first openDatabase() has to create it.
class KVDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { mFolder = HXQtPath(KVTest::makeTempDir(QStringLiteral("db")) + QStringLiteral("/Kavora.db")); }
    HXRef<KVDatabase> makeDB() { return HXRef<KVDatabase>::make(); }
    HXQtPath mFolder;
};

} // namespace

TEST_F(KVDatabaseTest, NewStoreHoldsExactlyTheVersionRecord)
{
    HXRef<KVDatabase> db = makeDB();
    EXPECT_FALSE(db->isOpen());
    ASSERT_EQ(db->openDatabase(mFolder), kHXStatusOK);
    EXPECT_TRUE(db->isOpen());
    // Zero is not the current version, so the comparison below proves that readVersion() filled it
    // in.
    int version = 0;
    EXPECT_EQ(db->readVersion(version), kHXStatusOK);
    EXPECT_EQ(version, KVDatabase::kVersion);
    db->closeDatabase();
    EXPECT_EQ(allRecords(mFolder.path()), (Records{{"version_info", kVersionRecord}}));

    // Opening an existing store writes nothing, not even a missing version record.
    {
        // The inner block closes this direct opening before db opens the folder again; otherwise
        // LevelDB's lock would make that open fail.
        std::unique_ptr<leveldb::DB> raw;
        leveldb::DB* p = nullptr;
        ASSERT_TRUE(leveldb::DB::Open(leveldb::Options(), mFolder.path().toStdString(), &p).ok());
        raw.reset(p);
        ASSERT_TRUE(raw->Delete(leveldb::WriteOptions(), "version_info").ok());
    }
    ASSERT_EQ(db->openDatabase(mFolder), kHXStatusOK);
    db->closeDatabase();
    // An empty map shows that the open did not put the deleted version record back: only the
    // creation of a store writes it.
    EXPECT_TRUE(allRecords(mFolder.path()).isEmpty());
}

TEST_F(KVDatabaseTest, StoreWithoutItsManifestIsRepairedAndKeepsItsRecords)
{
    HXRef<KVDatabase> db = makeDB();
    ASSERT_EQ(db->openDatabase(mFolder), kHXStatusOK);
    ASSERT_EQ(db->writeJson(KVDatabase::faceAnalysisKey(QStringLiteral("p1")), json(R"({"face_ids":["a"]})")), kHXStatusOK);
    db->closeDatabase();
    // LevelDB finds its tables through the manifest that the CURRENT file names. With the manifest
    // gone and CURRENT still there, a plain open fails, and the repair has to rebuild the manifest
    // from the remaining files.
    const QStringList manifests = QDir(mFolder.path()).entryList({QStringLiteral("MANIFEST-*")});
    // An empty list would leave the store undamaged and let the test pass without any repair.
    ASSERT_FALSE(manifests.isEmpty());
    for (const QString& name : manifests)
        ASSERT_TRUE(QFile::remove(mFolder.path() + QLatin1Char('/') + name));

    HXLogCapture log;
    ASSERT_EQ(db->openDatabase(mFolder), kHXStatusOK);
    // The failed first attempt is logged, but the database-open status is not, because the repair
    // turns the call into a success.
    EXPECT_TRUE(log.contains(QStringLiteral("leveldb::DB::Open() error")));
    EXPECT_EQ(log.countStatus(kHXStatusDatabaseOpen), 0);
    QJsonDocument read;
    // A LookupResult pairs the status with whether a record was found: {0, true} is a hit and {0,
    // false} a missing key, which is not an error.
    EXPECT_EQ(db->readJson(KVDatabase::faceAnalysisKey(QStringLiteral("p1")), read), (KVDatabase::LookupResult{0, true}));
    EXPECT_EQ(read, json(R"({"face_ids":["a"]})"));
    int version = 0;
    EXPECT_EQ(db->readVersion(version), kHXStatusOK);
    EXPECT_EQ(version, KVDatabase::kVersion);
}

TEST_F(KVDatabaseTest, SecondOpenOfAStoreInUseFailsAndTouchesNothing)
{
    HXRef<KVDatabase> first = makeDB();
    ASSERT_EQ(first->openDatabase(mFolder), kHXStatusOK);
    ASSERT_EQ(first->writeJson(QStringLiteral("cull-analysis-/x"), json(R"({"a":1})")), kHXStatusOK);
    // Reads the files themselves, since a second LevelDB opening would fail while first holds the
    // lock.
    const auto before = fileSnapshot(mFolder.path());

    HXLogCapture log;
    HXRef<KVDatabase> second = makeDB();
    EXPECT_EQ(second->openDatabase(mFolder), kHXStatusDatabaseOpen);
    EXPECT_FALSE(second->isOpen());
    EXPECT_GE(log.countStatus(kHXStatusDatabaseOpen), 1);
    // A store in use must not be taken for a damaged one: a repair or a move at this point would
    // change files that first still works with.
    EXPECT_EQ(fileSnapshot(mFolder.path()), before);

    QJsonDocument read;
    EXPECT_EQ(first->readJson(QStringLiteral("cull-analysis-/x"), read), (KVDatabase::LookupResult{0, true}));

    // A folder that cannot be created at all fails the same way.
    EXPECT_EQ(second->openDatabase(HXQtPath(QStringLiteral("/proc/no-such/Kavora.db"))), kHXStatusDatabaseOpen);
}

TEST_F(KVDatabaseTest, RecordsRoundTripUnderTheirKeysWithTheirStatuses)
{
    // Never opened; it serves the rows that expect kHXStatusNoDatabase.
    HXRef<KVDatabase> closed = makeDB();
    HXRef<KVDatabase> db = makeDB();
    ASSERT_EQ(db->openDatabase(mFolder), kHXStatusOK);

    auto develop = HXRef<KVDevelopPhoto>::make();
    develop->photo_id = QStringLiteral("good");
    develop->exposure = 0.5;
    // Gets no photo_id, which makes it the record that the empty-id write row expects to be
    // refused.
    auto nameless = HXRef<KVDevelopPhoto>::make();
    KVCullAnalysis analysis;
    // Photos and results are both set because an analysis with neither is refused, as
    // CullRecordsGoUnderTheirKeys shows.
    analysis.mPhotos = HXRef<KVPhotosResult>::make();
    analysis.setResults(HXRef<KVFindSimilarResults>::make());
    analysis.mAnalyzePath = HXQtPath(QStringLiteral("/Photos/Trip 1"));
    KVFaceAnalysis faces;
    // The ids are added out of alphabetical order, so the stored text checked at the end shows
    // that the order of entry is kept and not sorted.
    faces.entries.emplace_back(QStringLiteral("f1"));
    faces.entries.emplace_back(QStringLiteral("f0"));
    KVPhotoFeatures features;
    features.blurryChecked = true;
    features.facesChecked = true;
    HXCoreMLFace face;
    face.box = QRectF(10, 20, 30, 40);
    features.faces = {face};

    // What other writers (or damage) left under the keys.
    ASSERT_EQ(db->writeBytes(KVDatabase::developKey(QStringLiteral("bad")), "]["), kHXStatusOK);
    // Begins with the header of a binary property list, so a check of the header alone would not
    // catch it; the parse has to fail.
    ASSERT_EQ(db->writeBytes("photo-features-bad", "bplist00 garbage"), kHXStatusOK);
    ASSERT_EQ(db->writeBytes("cull-analysis-/bad", "{not json"), kHXStatusOK);

    HXRef<KVDevelopPhoto> read;
    KVPhotoFeatures readFeatures;
    QJsonDocument doc;
    bool found = true;
    // One operation with its expected outcome. The call returns the status and leaves in the
    // shared variable found whether a record came back; write rows set it to false themselves,
    // having nothing to look up.
    struct Row {
        const char* name;
        std::function<int()> call;
        int status;
        bool found;
    };
    // Fits a LookupResult to the form of the rows: {0, true} sets found to true and returns 0.
    const auto lookup = [&](KVDatabase::LookupResult inResult) {
        found = inResult.second;
        return inResult.first;
    };
    // The rows run in order and share db, read and doc. Reads that expect a hit rely on the write
    // rows above them, and the never-written row starts with the previous row's record still in
    // read, so it passes only if the call drops that record. An empty id gives kHXStatusEmptyID on
    // the open database but kHXStatusNoDatabase on the closed one, so a read tests for an open
    // store first.
    const Row table[] = {
        {"writeDevelopPhoto", [&] { found = false; return db->writeDevelopPhoto(develop.get()); }, 0, false},
        {"readDevelopPhoto found", [&] { const int st = db->readDevelopPhoto(QStringLiteral("good"), read); found = bool(read); return st; }, 0, true},
        {"readDevelopPhoto never written", [&] { const int st = db->readDevelopPhoto(QStringLiteral("other"), read); found = bool(read); return st; }, 0, false},
        {"readDevelopPhoto empty id", [&] { const int st = db->readDevelopPhoto(QString(), read); found = bool(read); return st; }, kHXStatusEmptyID, false},
        {"readDevelopPhoto not JSON", [&] { const int st = db->readDevelopPhoto(QStringLiteral("bad"), read); found = bool(read); return st; }, kHXStatusBadInput, false},
        {"writeDevelopPhoto no record", [&] { found = false; return db->writeDevelopPhoto(nullptr); }, kHXStatusBadInput, false},
        {"writeDevelopPhoto empty id", [&] { found = false; return db->writeDevelopPhoto(nameless.get()); }, kHXStatusBadInput, false},
        {"writeCullAnalysis", [&] { found = false; return db->writeCullAnalysis(&analysis); }, 0, false},
        {"cull analysis read back", [&] { return lookup(db->readJson(KVDatabase::cullAnalysisKey(QStringLiteral("/Photos/Trip 1")), doc)); }, 0, true},
        {"cull analysis not JSON", [&] { return lookup(db->readJson(QStringLiteral("cull-analysis-/bad"), doc)); }, kHXStatusBadInput, false},
        {"writeFaceAnalysis", [&] { found = false; return db->writeFaceAnalysis(QStringLiteral("p"), faces); }, 0, false},
        {"face analysis read back", [&] { return lookup(db->readJson(KVDatabase::faceAnalysisKey(QStringLiteral("p")), doc)); }, 0, true},
        {"face analysis missing", [&] { return lookup(db->readJson(KVDatabase::faceAnalysisKey(QStringLiteral("q")), doc)); }, 0, false},
        {"writePhotoFeatures", [&] { found = false; return db->writePhotoFeatures(QStringLiteral("p"), features); }, 0, false},
        {"readPhotoFeatures found", [&] { return lookup(db->readPhotoFeatures(QStringLiteral("p"), readFeatures)); }, 0, true},
        {"readPhotoFeatures missing", [&] { return lookup(db->readPhotoFeatures(QStringLiteral("none"), readFeatures)); }, 0, false},
        {"readPhotoFeatures not a plist", [&] { return lookup(db->readPhotoFeatures(QStringLiteral("bad"), readFeatures)); }, kHXStatusBadInput, false},
        {"readJson version", [&] { return lookup(db->readJson(QStringLiteral("version_info"), doc)); }, 0, true},
        {"closed writeDevelopPhoto", [&] { found = false; return closed->writeDevelopPhoto(develop.get()); }, kHXStatusNoDatabase, false},
        {"closed readDevelopPhoto", [&] { const int st = closed->readDevelopPhoto(QStringLiteral("good"), read); found = bool(read); return st; }, kHXStatusNoDatabase, false},
        {"closed readDevelopPhoto empty id", [&] { const int st = closed->readDevelopPhoto(QString(), read); found = bool(read); return st; }, kHXStatusNoDatabase, false},
        {"closed writeCullAnalysis", [&] { found = false; return closed->writeCullAnalysis(&analysis); }, kHXStatusNoDatabase, false},
        {"closed writeFaceAnalysis", [&] { found = false; return closed->writeFaceAnalysis(QStringLiteral("p"), faces); }, kHXStatusNoDatabase, false},
        {"closed writePhotoFeatures", [&] { found = false; return closed->writePhotoFeatures(QStringLiteral("p"), features); }, kHXStatusNoDatabase, false},
        {"closed readPhotoFeatures", [&] { return lookup(closed->readPhotoFeatures(QStringLiteral("p"), readFeatures)); }, kHXStatusNoDatabase, false},
        {"closed readJson", [&] { return lookup(closed->readJson(QStringLiteral("k"), doc)); }, kHXStatusNoDatabase, false},
        {"closed writeVersionInfo", [&] { found = false; return closed->writeVersionInfo(); }, kHXStatusNoDatabase, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // A new capture for each row, so the events counted below belong to this call alone.
        HXLogCapture log;
        // Starts as the opposite of what is expected, so a row that leaves it unset fails.
        found = !row.found;
        EXPECT_EQ(row.call(), row.status);
        EXPECT_EQ(found, row.found);
        // Failures leave a trail; success and a missing key leave none.
        if (row.status == 0) {
            EXPECT_TRUE(log.events().isEmpty());
        } else {
            EXPECT_GE(log.countStatus(row.status), 1);
        }
    }
    // What came back is what was written, and a failed write changed nothing stored.
    ASSERT_EQ(db->readDevelopPhoto(QStringLiteral("good"), read), 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toJson(), develop->toJson());
    ASSERT_EQ(db->readPhotoFeatures(QStringLiteral("p"), readFeatures), (KVDatabase::LookupResult{0, true}));
    // Has to stop the test on a mismatch, because the next line indexes the first face.
    ASSERT_EQ(readFeatures.faces.size(), 1u);
    EXPECT_EQ(readFeatures.faces[0].box, face.box);
    db->closeDatabase();

    const Records records = allRecords(mFolder.path());
    // value() gives an empty array for a missing key, so a record that was never stored fails
    // these comparisons too.
    EXPECT_EQ(records.value("develop-good"), develop->toJson().toJson(QJsonDocument::Compact));
    EXPECT_EQ(QJsonDocument::fromJson(records.value("cull-analysis-/Photos/Trip 1")).object().value("analyze_path").toString(),
              QStringLiteral("/Photos/Trip 1"));
    EXPECT_EQ(records.value("face-analysis-p"), QByteArrayLiteral(R"({"face_ids":["f1","f0"]})"));
    // Photo features are stored as a binary property list, which starts with this header, unlike
    // the JSON of the records above.
    EXPECT_TRUE(records.value("photo-features-p").startsWith("bplist00"));
}

TEST_F(KVDatabaseTest, PhotoFeaturesHoldFacesOnlyWhenChecked)
{
    HXRef<KVDatabase> db = makeDB();
    ASSERT_EQ(db->openDatabase(mFolder), kHXStatusOK);
    // An analysis without entries is still written, as a record with an empty array; the last line
    // of the test checks its bytes.
    ASSERT_EQ(db->writeFaceAnalysis(QStringLiteral("p-empty"), KVFaceAnalysis()), kHXStatusOK);
    HXCoreMLFace face;
    face.box = QRectF(10, 20, 30, 40);
    struct Row { const char* id; bool facesChecked; std::vector<HXCoreMLFace> faces; bool hasFaces; };
    // The facesChecked flag alone decides whether the faces member is stored. A checked photo
    // without faces stores an empty list, while an unchecked one has no member at all, even when,
    // as in the last row, the features hold a face.
    const Row table[] = {
        {"unchecked", false, {}, false},
        {"checked-none", true, {}, true},
        {"checked-one", true, {face}, true},
        {"unchecked-ignores-faces", false, {face}, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.id);
        KVPhotoFeatures features;
        features.blurryChecked = true;
        // Follows the row's flag merely so that both values of blurry get stored and read back.
        features.blurry = row.facesChecked;
        features.facesChecked = row.facesChecked;
        features.faces = row.faces;
        ASSERT_EQ(db->writePhotoFeatures(QLatin1String(row.id), features), kHXStatusOK);
        // Read as a plain property list, because only there can an absent faces member be told
        // from an empty one; the vector in KVPhotoFeatures is empty in both cases.
        QVariant stored;
        ASSERT_EQ(db->readPropertyList(KVDatabase::photoFeaturesKey(QLatin1String(row.id)), stored),
                  (KVDatabase::LookupResult{0, true}));
        const QVariantMap map = stored.toMap();
        EXPECT_EQ(map.value(QStringLiteral("version")).toLongLong(), 1);
        EXPECT_EQ(map.value(QStringLiteral("blurry_checked")).toBool(), true);
        EXPECT_EQ(map.value(QStringLiteral("blurry")).toBool(), row.facesChecked);
        EXPECT_EQ(map.value(QStringLiteral("faces_checked")).toBool(), row.facesChecked);
        EXPECT_EQ(map.contains(QStringLiteral("faces")), row.hasFaces);
        if (row.hasFaces) {
            EXPECT_EQ(map.value(QStringLiteral("faces")).toList().size(), qsizetype(row.faces.size()));
        }
    }
    db->closeDatabase();
    EXPECT_EQ(allRecords(mFolder.path()).value("face-analysis-p-empty"), QByteArrayLiteral(R"({"face_ids":[]})"));
}

TEST_F(KVDatabaseTest, CullRecordsGoUnderTheirKeys)
{
    HXRef<KVDatabase> db = makeDB();
    KVCullAnalysis analysis;
    analysis.mPhotos = HXRef<KVPhotosResult>::make();
    analysis.setResults(HXRef<KVFindSimilarResults>::make());
    analysis.mAnalyzePath = HXQtPath(QStringLiteral("/Photos/Trip 1"));
    HXLogCapture log;
    // The refused write is not kept for later, so the same analysis is written again once the
    // store is open.
    EXPECT_EQ(db->writeCullAnalysis(&analysis), kHXStatusNoDatabase);
    ASSERT_EQ(db->openDatabase(mFolder), kHXStatusOK);
    ASSERT_EQ(db->writeCullAnalysis(&analysis), kHXStatusOK);
    KVFaceAnalysis faces;
    faces.entries.emplace_back(QStringLiteral("f9"));
    ASSERT_EQ(db->writeFaceAnalysis(QStringLiteral("p"), faces), kHXStatusOK);
    // A record that cannot make its JSON writes nothing.
    KVCullAnalysis unfinished;
    // The path would give a usable key, so the refusal comes from the absent photos and results
    // and not from the key.
    unfinished.mAnalyzePath = HXQtPath(QStringLiteral("/Photos/Other"));
    EXPECT_EQ(db->writeCullAnalysis(&unfinished), kHXStatusBadInput);
    EXPECT_EQ(db->writeCullAnalysis(nullptr), kHXStatusBadInput);
    db->closeDatabase();

    const Records records = allRecords(mFolder.path());
    const QJsonObject stored = QJsonDocument::fromJson(records.value("cull-analysis-/Photos/Trip 1")).object();
    EXPECT_EQ(stored.value("analyze_path").toString(), QStringLiteral("/Photos/Trip 1"));
    EXPECT_FALSE(records.contains("cull-analysis-/Photos/Other"));
    EXPECT_EQ(records.value("face-analysis-p"), QByteArrayLiteral(R"({"face_ids":["f9"]})"));
    // The unfinished and the null analysis both return this status, and the capture covers the two
    // calls.
    EXPECT_GE(log.countStatus(kHXStatusBadInput), 2);
}

TEST_F(KVDatabaseTest, KeysAreThePrefixAndTheTextUnchanged)
{
    // Mixes non-ASCII letters, spaces, slashes and percent signs. The %1 would be replaced if the
    // finished key went through another QString::arg(), and any escaping or path clean-up would
    // change the text.
    const QString path = QStringLiteral("/Users/Zoë Åberg/Photos 2024/%1 100%");
    EXPECT_EQ(KVDatabase::cullAnalysisKey(path), QStringLiteral("cull-analysis-") + path);
    // LevelDB keys are bytes, so the UTF-8 form is pinned as well as the text.
    EXPECT_EQ(KVDatabase::cullAnalysisKey(path).toUtf8(), QByteArray("cull-analysis-") + path.toUtf8());
    EXPECT_EQ(KVDatabase::developKey(QStringLiteral("ÆØ-1")), QByteArray("develop-") + QStringLiteral("ÆØ-1").toUtf8());
    EXPECT_EQ(KVDatabase::faceAnalysisKey(QStringLiteral("u 1")), QStringLiteral("face-analysis-u 1"));
    EXPECT_EQ(KVDatabase::photoFeaturesKey(QStringLiteral("u1")), QStringLiteral("photo-features-u1"));
    EXPECT_EQ(KVDatabase::versionKey(), QStringLiteral("version_info"));
}

TEST_F(KVDatabaseTest, ResetReplacesAnOutdatedStoreWithOnlyTheVersionRecord)
{
    struct Row { const char* name; QByteArray versionRecord; bool expectReset; };
    // Only the exact current version is kept: 15 is replaced just like 13. Valid JSON without a
    // version member also counts as outdated, unlike a record that cannot be parsed, which the
    // next test shows is refused.
    const Row table[] = {
        {"version 13", R"({"version":13})", true},
        {"version 15", R"({"version":15})", true},
        {"no version member", R"({"other":14})", true},
        {"current", kVersionRecord, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Each row has a folder of its own, so no row sees the store or the stray file of an
        // earlier one.
        const HXQtPath folder(KVTest::makeTempDir(QStringLiteral("reset")) + QStringLiteral("/Kavora.db"));
        HXRef<KVDatabase> db = makeDB();
        ASSERT_EQ(db->openDatabase(folder), kHXStatusOK);
        // Overwrites the version record that creating the store has just written under the same
        // key.
        ASSERT_EQ(db->writeBytes("version_info", row.versionRecord), kHXStatusOK);
        // Gives the store a second record, so the outcome can be counted: one record after a
        // reset, two when the store is kept.
        ASSERT_EQ(db->writeBytes(KVDatabase::developKey(QStringLiteral("p")), "{}"), kHXStatusOK);
        // A file of someone else's in the store's folder is not LevelDB's to remove.
        QFile stray(folder.path() + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.write("keep me");
        stray.close();

        // Called on the open store, as reset() requires, and expected to leave it open whether or
        // not the records were replaced.
        ASSERT_EQ(db->reset(folder), kHXStatusOK);
        EXPECT_TRUE(db->isOpen());
        db->closeDatabase();
        const Records records = allRecords(folder.path());
        if (row.expectReset)
            EXPECT_EQ(records, (Records{{"version_info", kVersionRecord}}));
        else
            EXPECT_EQ(records.size(), 2);
        EXPECT_TRUE(QFile::exists(stray.fileName()));
    }
}

TEST_F(KVDatabaseTest, ResetNeverWipesAStoreItCannotReadOrReachesThroughALink)
{
    // The version record cannot be read: a failure, and the store stays as it was.
    {
        HXRef<KVDatabase> db = makeDB();
        ASSERT_EQ(db->openDatabase(mFolder), kHXStatusOK);
        ASSERT_EQ(db->writeBytes("version_info", "{garbled"), kHXStatusOK);
        ASSERT_EQ(db->writeBytes(KVDatabase::developKey(QStringLiteral("p")), "{}"), kHXStatusOK);
        HXLogCapture log;
        EXPECT_EQ(db->reset(mFolder), kHXStatusBadInput);
        EXPECT_GE(log.countStatus(kHXStatusBadInput), 2);
        db->closeDatabase();
        // reset() does not open a closed store itself; it reports the missing database.
        EXPECT_EQ(db->reset(mFolder), kHXStatusNoDatabase);
        // The garbled version record and the develop record are both still there; a reset would
        // have left one.
        EXPECT_EQ(allRecords(mFolder.path()).size(), 2);
    }

    // An outdated store reached through a symbolic link: refused, the target keeps its files.
    const QString target = KVTest::makeTempDir(QStringLiteral("target")) + QStringLiteral("/Kavora.db");
    const HXQtPath link(KVTest::makeTempDir(QStringLiteral("link")) + QStringLiteral("/Kavora.db"));
    {
        HXRef<KVDatabase> db = makeDB();
        ASSERT_EQ(db->openDatabase(HXQtPath(target)), kHXStatusOK);
        ASSERT_EQ(db->writeBytes("version_info", R"({"version":3})"), kHXStatusOK);
        // Closed before the link is used, because the link leads to the same files and so to the
        // same lock.
        db->closeDatabase();
    }
    ASSERT_TRUE(QFile::link(target, link.path()));
    HXRef<KVDatabase> db = makeDB();
    // Opening through a link is allowed; it is the reset that is refused.
    ASSERT_EQ(db->openDatabase(link), kHXStatusOK);
    EXPECT_EQ(db->reset(link), kHXStatusDatabaseOpen);
    db->closeDatabase();
    // isSymLink() looks at the link itself, so this shows that no new folder has taken its place.
    EXPECT_TRUE(QFileInfo(link.path()).isSymLink());
    EXPECT_EQ(allRecords(target).value("version_info"), QByteArrayLiteral(R"({"version":3})"));
}

TEST_F(KVDatabaseTest, SetAsideKeepsTheWholeStoreAndOpensAFreshOneInItsPlace)
{
    {
        HXRef<KVDatabase> db = makeDB();
        ASSERT_EQ(db->openDatabase(mFolder), kHXStatusOK);
        // To LevelDB this is an ordinary value, so the store still opens normally; only reading
        // the version from it fails.
        ASSERT_EQ(db->writeBytes("version_info", "{garbled"), kHXStatusOK);
        ASSERT_EQ(db->writeBytes(KVDatabase::developKey(QStringLiteral("p")), "{}"), kHXStatusOK);
        db->closeDatabase();
    }
    const Records before = allRecords(mFolder.path());
    // Each damaged store gets a name of its own; none replaces an earlier one.
    for (const QString& suffix : {QStringLiteral(".damaged"), QStringLiteral(".damaged-2")}) {
        // The first pass moves the garbled store to .damaged. The second moves the fresh store
        // left by the first, and since .damaged is taken, it goes to .damaged-2.
        SCOPED_TRACE(suffix.toStdString());
        HXRef<KVDatabase> db = makeDB();
        ASSERT_EQ(db->openDatabase(mFolder), kHXStatusOK);
        QString aside;
        ASSERT_EQ(db->setAside(mFolder, aside), kHXStatusOK);
        EXPECT_EQ(aside, mFolder.path() + suffix);
        EXPECT_TRUE(db->isOpen());
        int version = 0;
        EXPECT_EQ(db->readVersion(version), kHXStatusOK);
        EXPECT_EQ(version, KVDatabase::kVersion);
        db->closeDatabase();
        // The fresh store holds its version record and nothing else.
        EXPECT_EQ(allRecords(mFolder.path()).size(), 1);
        // Only the first pass moves the two original records; the second moves a store that holds
        // just a version record.
        if (suffix == QStringLiteral(".damaged")) {
            EXPECT_EQ(allRecords(aside), before);
        }
    }

    // A store reached through a symbolic link is neither moved nor replaced.
    const QString target = KVTest::makeTempDir(QStringLiteral("target")) + QStringLiteral("/Kavora.db");
    const HXQtPath link(KVTest::makeTempDir(QStringLiteral("link")) + QStringLiteral("/Kavora.db"));
    {
        HXRef<KVDatabase> db = makeDB();
        ASSERT_EQ(db->openDatabase(HXQtPath(target)), kHXStatusOK);
        db->closeDatabase();
    }
    ASSERT_TRUE(QFile::link(target, link.path()));
    HXRef<KVDatabase> db = makeDB();
    ASSERT_EQ(db->openDatabase(link), kHXStatusOK);
    QString aside;
    EXPECT_EQ(db->setAside(link, aside), kHXStatusDatabaseOpen);
    // An empty path tells the caller that nothing was moved.
    EXPECT_TRUE(aside.isEmpty());
    db->closeDatabase();
    EXPECT_TRUE(QFileInfo(link.path()).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(link.path() + QStringLiteral(".damaged")));
}

TEST_F(KVDatabaseTest, AStoreThatCannotBeRepairedIsSetAsideNotDeleted)
{
    {
        HXRef<KVDatabase> db = makeDB();
        ASSERT_EQ(db->openDatabase(mFolder), kHXStatusOK);
        ASSERT_EQ(db->writeBytes(KVDatabase::developKey(QStringLiteral("p")), R"({"lai_tone_enabled":true})"), kHXStatusOK);
        db->closeDatabase();
    }
    // A garbled CURRENT makes the open report corruption; a folder that takes no new file makes
    // the repair fail (permission bits hold for root too on an unprivileged thread).
    QFile current(mFolder.child(QStringLiteral("CURRENT")).path());
    ASSERT_TRUE(current.open(QIODevice::WriteOnly | QIODevice::Truncate));
    current.write("garbled");
    current.close();
    // Compares files rather than records, since LevelDB cannot open the store in this state.
    const QMap<QString, QByteArray> damaged = fileSnapshot(mFolder.path());
    const QFileDevice::Permissions writable = QFile::permissions(mFolder.path());
    // Without write permission no file can be created or removed inside the folder. It can still
    // be renamed within its parent, because that depends on the parent's permissions, and so
    // setting it aside remains possible.
    ASSERT_TRUE(QFile::setPermissions(mFolder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    HXRef<KVDatabase> db = makeDB();
    // Not a success value, so a lambda that never ran could not pass for an open that worked.
    int status = -1;
    ASSERT_TRUE(KVTest::runAsUnprivileged([&] { status = db->openDatabase(mFolder); }));
    const QString aside = db->setAsideOnOpen();
    // Write permission goes back to the folder wherever it ended up, and before the next assertion
    // can stop the test and leave it read-only.
    QFile::setPermissions(aside.isEmpty() ? mFolder.path() : aside, writable);
    ASSERT_EQ(status, kHXStatusOK);
    // openDatabase() still reports success after a set-aside, so setAsideOnOpen() is how a caller
    // learns that the old records are now elsewhere.
    EXPECT_EQ(aside, mFolder.path() + QStringLiteral(".damaged"));
    // The damaged files are all still there, unchanged; the new store holds only its version.
    EXPECT_EQ(fileSnapshot(aside), damaged);
    int version = 0;
    EXPECT_EQ(db->readVersion(version), kHXStatusOK);
    EXPECT_EQ(version, KVDatabase::kVersion);
    db->closeDatabase();
    EXPECT_EQ(allRecords(mFolder.path()).size(), 1);

    // An ordinary open names nothing set aside.
    ASSERT_EQ(db->openDatabase(mFolder), kHXStatusOK);
    // The same object named a path after the previous open, so this also shows that a later open
    // clears it.
    EXPECT_TRUE(db->setAsideOnOpen().isEmpty());
}
