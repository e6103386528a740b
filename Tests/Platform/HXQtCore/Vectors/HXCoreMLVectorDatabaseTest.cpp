/*
 * Drives an SQLite-backed vector database through open, put, searchCopy and the thumbnail calls,
 * and checks the row scan on its own against a plain loop. Small helpers turn Qt strings, byte
 * arrays and float vectors into the types the database takes. Fixture tests usually fill a file
 * through a writable handle, drop that handle, then open the file again to see what was really
 * stored. Damaged files are mostly built as valid ones and then altered with raw SQL, so one
 * property differs at a time. Random generators have fixed seeds, which makes a failure
 * repeatable.
 */
#include "HXQtCore/Vectors/HXCoreMLVectorDatabase.h"
#include "HXQtCore/Vectors/HXCoreMLVectorScan.h"

#include "Support/KVRandomVectors.h"
#include "Support/KVTestSupport.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace {

// Doubles as the row stride in the scan test, so a row starts at row * 640 floats there. Tests
// that need a length mismatch pass 64 explicitly.
constexpr int kDimension = 640;

// Only the access mode and vector length vary; a test that needs another difference changes the
// one field on the returned copy, so a refusal can be traced to that field.
HXCoreMLVectorDatabaseOptions options(bool inReadOnly, int inDimension = kDimension)
{
    HXCoreMLVectorDatabaseOptions o;
    o.shape = HXCoreMLShape{1, inDimension};
    // Must stay different from the two values the refusal tests use: 131104 (0x20020) written into
    // a file, and 0x10010 requested in the options.
    o.format = 0x10020;
    o.keyLengthHint = 36;
    o.pageSize = 4096;
    o.readOnly = inReadOnly;
    return o;
}

std::vector<float> randomUnit(std::mt19937& ioRandom, int inDimension = kDimension)
{
    return KVTest::randomUnitVector(ioRandom, inDimension);
}

HXCoreMLTensor tensor(const std::vector<float>& inValues)
{
    // The length comes from the vector itself, so a 64-float vector becomes a {1, 64} tensor and
    // the mismatch reaches the database instead of being caught here.
    return HXCoreMLTensor(HXCoreMLShape{1, qint64(inValues.size())}, inValues);
}

// Returns the handle even when open fails, so callers must check outStatus before relying on it.
// The bad-file test uses such a failed handle on purpose. The path goes through UTF-16, which
// std::filesystem converts to the platform's own encoding.
HXRef<HXCoreMLVectorDatabase> openAt(const QString& inPath, bool inReadOnly, int* outStatus,
                                     int inDimension = kDimension)
{
    auto db = HXRef<HXCoreMLVectorDatabase>::make();
    *outStatus = db->open(options(inReadOnly, inDimension), std::filesystem::path(inPath.toStdU16String()));
    return db;
}

// Key and value travel as pointer plus length, so no terminator is needed. An empty QByteArray
// still gives a non-null pointer, which means the empty-key test exercises length zero and not a
// null key.
int put(HXCoreMLVectorDatabase* inDb, const std::vector<float>& inVector, const QByteArray& inKey,
        const QByteArray& inValue)
{
    return inDb->put(tensor(inVector), reinterpret_cast<const unsigned char*>(inKey.constData()), quint64(inKey.size()),
                     reinterpret_cast<const unsigned char*>(inValue.constData()), quint64(inValue.size()));
}

// Copies the bytes, so the returned array stays valid after the search result is gone.
QByteArray valueOf(const HXCoreMLVectorSearchResult& inResult)
{
    return QByteArray(reinterpret_cast<const char*>(CFDataGetBytePtr(inResult.value())),
                      qsizetype(CFDataGetLength(inResult.value())));
}

// Runs SQL on a file directly, as a hostile or careless writer would.
void rawSql(const QString& inPath, const char* inSql)
{
    sqlite3* db = nullptr;
    // sqlite3_open creates a missing file, which the "another schema" case relies on. A failed
    // ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(sqlite3_open(inPath.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    // The message has to be streamed before it is freed below; on success the pointer stays null,
    // which sqlite3_free accepts.
    EXPECT_EQ(sqlite3_exec(db, inSql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// The members are public because the lambdas in the bad-file table reach path() and makeFile()
// through a plain fixture pointer.
class HXCoreMLVectorDatabaseTest : public ::testing::Test {
public:
    void SetUp() override { mFolder = KVTest::makeTempDir(QStringLiteral("vectors")); }
    QString path(const QString& inName) const { return mFolder + "/" + inName; }

    // A look-sized file of inCount entries "key-<i>" -> "value-<i>".
    QString makeFile(const QString& inName, int inCount, std::vector<std::vector<float>>* outVectors = nullptr)
    {
        // The fixed seed gives the same vectors on every call, so two files of equal count hold
        // equal entries. outVectors is appended in key order: element i belongs to "key-i".
        std::mt19937 random(7);
        int status = -1;
        // This local reference is dropped on return, before the caller reopens the file or edits
        // it with raw SQL.
        HXRef<HXCoreMLVectorDatabase> db = openAt(path(inName), false, &status);
        EXPECT_EQ(status, kHXStatusOK);
        for (int i = 0; i < inCount; ++i) {
            const std::vector<float> v = randomUnit(random);
            EXPECT_EQ(put(db.get(), v, "key-" + QByteArray::number(i), "value-" + QByteArray::number(i)), kHXStatusOK);
            if (outVectors)
                outVectors->push_back(v);
        }
        return path(inName);
    }

    QString mFolder;
};

// Each stored vector serves as its own query. A unit vector's product with itself is 1, so its
// entry must come first with a similarity of 1, give or take float rounding.
TEST_F(HXCoreMLVectorDatabaseTest, EntriesSurviveAReopenAndEachFindsItself)
{
    std::vector<std::vector<float>> vectors;
    const QString file = makeFile("Round.db", 50, &vectors);

    int status = -1;
    HXRef<HXCoreMLVectorDatabase> db = openAt(file, true, &status);
    ASSERT_EQ(status, kHXStatusOK);
    EXPECT_TRUE(db->isReadOnly());
    EXPECT_EQ(db->count(), 50);
    EXPECT_EQ(db->dimension(), kDimension);
    for (int i = 0; i < 50; ++i) {
        std::vector<HXCoreMLVectorSearchResult> results;
        ASSERT_EQ(db->searchCopy(tensor(vectors[size_t(i)]), 1, results), kHXStatusOK);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].key(), "key-" + QByteArray::number(i));
        EXPECT_EQ(valueOf(results[0]), "value-" + QByteArray::number(i));
        EXPECT_NEAR(results[0].similarity(), 1.0f, 1e-5f);
    }
    // A read-only database takes no writes.
    EXPECT_EQ(put(db.get(), vectors[0], "key-new", "x"), kHXStatusBadInput);
    // An unchanged count shows that the refused put left nothing behind.
    EXPECT_EQ(db->count(), 50);
}

TEST_F(HXCoreMLVectorDatabaseTest, PutOfAKnownKeyReplacesItsVectorAndValue)
{
    std::mt19937 random(3);
    int status = -1;
    HXRef<HXCoreMLVectorDatabase> db = openAt(path("Replace.db"), false, &status);
    ASSERT_EQ(status, kHXStatusOK);
    // Two different vectors under one key: if the first survived the second put, the later search
    // would return two entries instead of one.
    const std::vector<float> first = randomUnit(random), second = randomUnit(random);
    ASSERT_EQ(put(db.get(), first, "photo", "old"), kHXStatusOK);
    ASSERT_EQ(put(db.get(), second, "photo", "new"), kHXStatusOK);
    EXPECT_EQ(db->count(), 1);
    // Lets go of the writer first, so the checks below depend on what reached the file.
    db.reset();

    db = openAt(path("Replace.db"), true, &status);
    ASSERT_EQ(status, kHXStatusOK);
    EXPECT_EQ(db->count(), 1);
    std::vector<HXCoreMLVectorSearchResult> results;
    // Asking for 5 neighbours among 1 entry must give 1 result, without padding.
    ASSERT_EQ(db->searchCopy(tensor(second), 5, results), kHXStatusOK);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(valueOf(results[0]), "new");
    EXPECT_NEAR(results[0].similarity(), 1.0f, 1e-5f);
}

// The scan against a plain loop over the same seeded tables, below and above the size at which
// the scan spreads over threads, with duplicated rows to make ties.
TEST(HXCoreMLVectorScanTest, FindsWhatAPlainLoopFinds)
{
    // The sizes cover k above the row count (1 row, k 5), a table with no duplicates (7 rows), and
    // a threaded table whose 5 extra rows keep it from being a whole multiple of kParallelRows.
    for (const size_t count : {size_t(1), size_t(7), size_t(1000), size_t(HXCoreMLVectorScan::kParallelRows * 3 + 5)}) {
        for (const size_t k : {size_t(1), size_t(5)}) {
            SCOPED_TRACE("rows " + std::to_string(count) + " k " + std::to_string(k));
            // Gives each size and k pair its own repeatable data, for example seed 31005 for 1000
            // rows and k 5.
            std::mt19937 random(unsigned(count * 31 + k));
            std::vector<float> rows;
            for (size_t r = 0; r < count; ++r) {
                // Rows 9, 19, 29 and so on copy the row before them. The copy goes through v
                // because inserting a range of rows into rows itself would break when the vector
                // reallocates.
                const std::vector<float> v = r % 10 == 9 ? std::vector<float>(rows.end() - kDimension, rows.end())
                                                         : randomUnit(random);
                rows.insert(rows.end(), v.begin(), v.end());
            }
            // Sums in double, so the reference carries less rounding error than a float sum would.
            auto exact = [&](size_t inRow, const std::vector<float>& inQuery) {
                double dot = 0.0;
                for (int i = 0; i < kDimension; ++i)
                    dot += double(rows[inRow * kDimension + size_t(i)]) * inQuery[size_t(i)];
                return dot;
            };
            for (int q = 0; q < 5; ++q) {
                // The first query is row 8, which row 9 repeats: the two tie.
                const size_t repeated = count >= 10 ? 8 : 0;
                // Row 8 spans floats 5120 to 5759. Tables of 1 or 7 rows have no repeated row, so
                // their first query is row 0.
                const std::vector<float> query =
                    q == 0 ? std::vector<float>(rows.begin() + repeated * kDimension, rows.begin() + (repeated + 1) * kDimension)
                           : randomUnit(random);
                std::vector<double> products;
                for (size_t r = 0; r < count; ++r)
                    products.push_back(exact(r, query));
                // After sorting, products[h] is the h-th best value with ties kept, so it can be
                // compared with hit h without knowing which row produced it.
                std::sort(products.begin(), products.end(), std::greater<double>());
                const auto hits = HXCoreMLVectorScan::nearest(rows.data(), count, kDimension, query.data(), k);
                ASSERT_EQ(hits.size(), std::min(k, count));
                for (size_t h = 0; h < hits.size(); ++h) {
                    // Checks the similarity that was reported; the next check recomputes it from
                    // the reported row, so a correct number attached to the wrong row still fails.
                    EXPECT_NEAR(hits[h].similarity, products[h], 1e-5);
                    EXPECT_NEAR(exact(hits[h].row, query), products[h], 1e-5);
                    // Exactly equal similarities must be ordered by ascending row, which keeps
                    // results independent of how the threads finish. Values that merely lie close
                    // together are not held to this.
                    if (h > 0 && hits[h].similarity == hits[h - 1].similarity) {
                        EXPECT_LT(hits[h - 1].row, hits[h].row);
                    }
                }
                // With k 1 only row 8 fits in the result, so the tied pair can be checked only for
                // larger k.
                if (q == 0 && count >= 10 && k > 1) {
                    EXPECT_EQ(hits[0].row, 8u);
                    EXPECT_EQ(hits[1].row, 9u);
                }
            }
        }
    }
}

TEST_F(HXCoreMLVectorDatabaseTest, EmptyDatabaseSearchesToNothing)
{
    std::mt19937 random(1);
    int status = -1;
    HXRef<HXCoreMLVectorDatabase> db = openAt(path("Empty.db"), false, &status);
    ASSERT_EQ(status, kHXStatusOK);
    // Starts with three elements, so the emptiness check proves that the search clears old
    // results. Finding nothing counts as success.
    std::vector<HXCoreMLVectorSearchResult> results(3);
    EXPECT_EQ(db->searchCopy(tensor(randomUnit(random)), 1, results), kHXStatusOK);
    EXPECT_TRUE(results.empty());
    // A query of another length is refused.
    EXPECT_EQ(db->searchCopy(tensor(randomUnit(random, 64)), 1, results), kHXStatusBadInput);
}

TEST_F(HXCoreMLVectorDatabaseTest, ThumbnailIsKeptAcrossAReopen)
{
    const QString file = makeFile("Icon.db", 1);
    int status = -1;
    HXRef<HXCoreMLVectorDatabase> db = openAt(file, false, &status);
    ASSERT_EQ(status, kHXStatusOK);
    EXPECT_FALSE(db->hasThumbnailImage());
    // A non-null starting value, so the check below shows that the read sets the reference to null
    // when there is no thumbnail, rather than leaving it untouched.
    HXImageRef none = reinterpret_cast<HXImageRef>(1);
    EXPECT_EQ(db->readThumbnailImageCopy(none), kHXStatusOK);
    EXPECT_EQ(none, nullptr);

    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 10));
    // One odd pixel away from the centre reveals flipping, shifting or lossy storage, which a
    // plain fill could hide.
    picture.setPixel(3, 4, qRgb(1, 2, 3));
    HXImageRef image = HXImageCreateWithQImage(picture);
    EXPECT_EQ(db->writeThumbnailImage(image), kHXStatusOK);
    HXImageRelease(image);
    // With the image released and the handle dropped, the picture read next has to come from the
    // file.
    db.reset();

    db = openAt(file, true, &status);
    ASSERT_EQ(status, kHXStatusOK);
    EXPECT_TRUE(db->hasThumbnailImage());
    HXImageRef read = nullptr;
    ASSERT_EQ(db->readThumbnailImageCopy(read), kHXStatusOK);
    ASSERT_NE(read, nullptr);
    // QImage comparison takes the pixel format into account, so the image is brought to the format
    // of the original first.
    EXPECT_EQ(HXImageGetQImage(read).convertToFormat(QImage::Format_RGB32), picture);
    HXImageRelease(read);
    // Read-only: no thumbnail is written.
    EXPECT_EQ(db->writeThumbnailImage(read), kHXStatusBadInput);
    // The thumbnail is not counted as an entry; this is still the one that makeFile put.
    EXPECT_EQ(db->count(), 1);
}

// Files that are not look files of this format are refused in both modes, and a writable open
// leaves them as they were.
TEST_F(HXCoreMLVectorDatabaseTest, RefusesFilesThatAreNotVectorDatabasesOfItsFormat)
{
    struct BadFile {
        const char* name;
        // Builds the file and returns its path. It runs inside the loop, just before the file is
        // tested, and gets the fixture as an argument because the lambdas capture nothing.
        std::function<QString(HXCoreMLVectorDatabaseTest*)> make;
        int expected;
    };
    const BadFile cases[] = {
        {"random bytes",
         [](HXCoreMLVectorDatabaseTest* t) {
             std::mt19937 random(5);
             QByteArray bytes(8192, Qt::Uninitialized);
             for (char& c : bytes)
                 c = char(random());
             // The file is closed, and its bytes flushed, when this local object is destroyed at
             // the end of the lambda.
             QFile file(t->path("Random.db"));
             file.open(QIODevice::WriteOnly);
             file.write(bytes);
             return file.fileName();
         },
         kHXStatusDatabaseOpen},
        {"another schema",
         [](HXCoreMLVectorDatabaseTest* t) {
             rawSql(t->path("Other.db"), "CREATE TABLE photos(id INTEGER PRIMARY KEY, name TEXT)");
             return t->path("Other.db");
         },
         kHXStatusDatabaseOpen},
        {"vectors of another length",
         [](HXCoreMLVectorDatabaseTest* t) {
             int status = -1;
             // The returned handle is a temporary, dropped at the end of the statement. What
             // remains is a database without entries that differs only in its vector length.
             openAt(t->path("Short.db"), false, &status, 64);
             return t->path("Short.db");
         },
         kHXStatusDatabaseOpen},
        {"a trigger in the schema",
         [](HXCoreMLVectorDatabaseTest* t) {
             const QString file = t->makeFile("Trigger.db", 2);
             // Such a trigger would run inside the database's own writes: here each insert would
             // empty the table.
             rawSql(file, "CREATE TRIGGER wipe AFTER INSERT ON entries BEGIN DELETE FROM entries; END");
             return file;
         },
         kHXStatusDatabaseOpen},
        {"a view in the schema",
         [](HXCoreMLVectorDatabaseTest* t) {
             const QString file = t->makeFile("View.db", 2);
             // A view changes no stored entry, yet the schema is no longer the expected one, and
             // that alone is enough for refusal.
             rawSql(file, "CREATE VIEW everything AS SELECT * FROM entries");
             return file;
         },
         kHXStatusDatabaseOpen},
        {"a changed table",
         [](HXCoreMLVectorDatabaseTest* t) {
             const QString file = t->makeFile("Altered.db", 2);
             rawSql(file, "ALTER TABLE entries ADD COLUMN note TEXT");
             return file;
         },
         kHXStatusDatabaseOpen},
        {"an entry with a vector of another length",
         [](HXCoreMLVectorDatabaseTest* t) {
             const QString file = t->makeFile("Row.db", 2);
             // 12 bytes hold 3 floats, against 640 * 4 = 2560 bytes for a full vector. Altering
             // the second entry means that checking just the first row would not find it. An
             // UPDATE that matches no row also succeeds, so the case needs ids to start at 1.
             rawSql(file, "UPDATE entries SET vector = zeroblob(12) WHERE id = 2");
             return file;
         },
         kHXStatusDatabaseOpen},
        {"an entry whose vector is not a number",
         [](HXCoreMLVectorDatabaseTest* t) {
             const QString file = t->makeFile("NaN.db", 2);
             // A quiet NaN (0x7fc00000, little-endian) as the first value.
             rawSql(file, "UPDATE entries SET vector = x'0000c07f' || substr(vector, 5) WHERE id = 1");
             return file;
         },
         kHXStatusDatabaseOpen},
        {"an entry whose value is text",
         [](HXCoreMLVectorDatabaseTest* t) {
             const QString file = t->makeFile("Text.db", 2);
             // SQLite keeps a type with each value, so the update succeeds and the wrong type has
             // to be noticed when the entry is read.
             rawSql(file, "UPDATE entries SET value = 'text' WHERE id = 1");
             return file;
         },
         kHXStatusDatabaseOpen},
        {"another format",
         [](HXCoreMLVectorDatabaseTest* t) {
             const QString file = t->makeFile("Format.db", 1);
             // 131104 is 0x20020, while the options ask for 0x10020 (65568). The file is otherwise
             // intact, hence a status of its own instead of the general open failure.
             rawSql(file, "UPDATE vector_info SET value = 131104 WHERE name = 'format'");
             return file;
         },
         kHXStatusNotSupported},
        {"a link to a look file",
         [](HXCoreMLVectorDatabaseTest* t) {
             const QString file = t->makeFile("Target.db", 1);
             // The target is a valid database, so the refusal must come from the link and not from
             // the contents.
             QFile::link(file, t->path("Link.db"));
             return t->path("Link.db");
         },
         kHXStatusDatabaseOpen},
    };
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        const QString file = bad.make(this);
        // Taken after the file was damaged and compared after both opens, so a change made in
        // either mode shows up.
        const QByteArray before = KVTest::readFile(file);
        for (const bool readOnly : {true, false}) {
            // A new capture for each open, so the counted log line must come from this attempt.
            HXLogCapture log;
            int status = -1;
            HXRef<HXCoreMLVectorDatabase> db = openAt(file, readOnly, &status);
            EXPECT_EQ(status, bad.expected) << (readOnly ? "read-only" : "writable");
            EXPECT_FALSE(db->isOpen());
            EXPECT_GT(log.countStatus(bad.expected), 0);
            std::vector<HXCoreMLVectorSearchResult> results;
            std::mt19937 random(2);
            // The query itself is valid; it is refused because the handle never opened.
            EXPECT_EQ(db->searchCopy(tensor(randomUnit(random)), 1, results), kHXStatusBadInput);
        }
        EXPECT_EQ(KVTest::readFile(file), before);
    }
}

TEST_F(HXCoreMLVectorDatabaseTest, RefusesOptionsOfAnotherShapeOrFormatAndMissingFilesReadOnly)
{
    int status = -1;
    openAt(path("Missing.db"), true, &status);
    EXPECT_EQ(status, kHXStatusNotFound);
    EXPECT_FALSE(QFile::exists(path("Missing.db")));

    auto db = HXRef<HXCoreMLVectorDatabase>::make();
    HXCoreMLVectorDatabaseOptions flat = options(false);
    // Holds the same 640 values but has one dimension instead of {1, 640}.
    flat.shape = HXCoreMLShape{640};
    EXPECT_EQ(db->open(flat, std::filesystem::path(path("Flat.db").toStdU16String())), kHXStatusBadInput);
    // A fresh handle, so the second refusal cannot be a leftover of the first failed open.
    db = HXRef<HXCoreMLVectorDatabase>::make();
    HXCoreMLVectorDatabaseOptions format = options(false);
    format.format = 0x10010;
    EXPECT_EQ(db->open(format, std::filesystem::path(path("Format.db").toStdU16String())), kHXStatusNotSupported);
    // Both attempts were writable, so the absent files show that the options are checked before
    // anything is created.
    EXPECT_FALSE(QFile::exists(path("Flat.db")));
    EXPECT_FALSE(QFile::exists(path("Format.db")));
}

TEST_F(HXCoreMLVectorDatabaseTest, RefusesEntriesItCannotStore)
{
    std::mt19937 random(9);
    int status = -1;
    HXRef<HXCoreMLVectorDatabase> db = openAt(path("Refuse.db"), false, &status);
    ASSERT_EQ(status, kHXStatusOK);
    std::vector<float> nan = randomUnit(random);
    nan[4] = std::nanf("");
    EXPECT_EQ(put(db.get(), nan, "key", "v"), kHXStatusBadInput);
    EXPECT_EQ(put(db.get(), randomUnit(random, 64), "key", "v"), kHXStatusBadInput);
    EXPECT_EQ(put(db.get(), randomUnit(random), QByteArray(), "v"), kHXStatusBadInput);
    // The 36 in the options is no more than a hint, but a 2000-byte key is beyond what the
    // database accepts.
    EXPECT_EQ(put(db.get(), randomUnit(random), QByteArray(2000, 'k'), "v"), kHXStatusBadInput);
    EXPECT_EQ(db->count(), 0);
}

// Learning and applying share one database across the inference service's threads.
TEST_F(HXCoreMLVectorDatabaseTest, ConcurrentPutsAndSearchesAgree)
{
    int status = -1;
    HXRef<HXCoreMLVectorDatabase> db = openAt(path("Busy.db"), false, &status);
    ASSERT_EQ(status, kHXStatusOK);
    constexpr int kWriters = 4, kPerWriter = 40, kReaders = 4;
    std::vector<std::vector<float>> vectors;
    std::mt19937 random(11);
    // All 160 vectors exist before any thread starts and are only read afterwards, so sharing them
    // needs no lock.
    for (int i = 0; i < kWriters * kPerWriter; ++i)
        vectors.push_back(randomUnit(random));

    std::atomic<int> failures{0};
    std::atomic<bool> writing{true};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        // w is captured by value because the loop changes it while the thread runs. Everything
        // captured by reference outlives the threads, which are joined below.
        threads.emplace_back([&, w] {
            // The ranges do not overlap: writer 1 puts entries 40 to 79, so no key is written
            // twice.
            for (int i = w * kPerWriter; i < (w + 1) * kPerWriter; ++i) {
                if (put(db.get(), vectors[size_t(i)], "key-" + QByteArray::number(i), "value-" + QByteArray::number(i)) != 0)
                    ++failures;
            }
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            int i = r;
            while (writing.load()) {
                std::vector<HXCoreMLVectorSearchResult> results;
                // Reader 1 asks for vectors 1, 5, 9 and so on, wrapping at 160. Its vector may not
                // be stored yet, so only the status and the pairing of key and value are checked
                // here.
                if (db->searchCopy(tensor(vectors[size_t(i % vectors.size())]), 3, results) != 0)
                    ++failures;
                // Whatever is found is a whole entry: its key and value belong together.
                for (const HXCoreMLVectorSearchResult& result : results) {
                    // mid(4) drops "key-": the key "key-37" must come with "value-37".
                    if (valueOf(result) != "value-" + result.key().mid(4))
                        ++failures;
                }
                i += kReaders;
            }
        });
    }
    // Writers are joined first and the flag cleared next; joining the readers earlier would never
    // return, since they loop until the flag is false.
    for (int w = 0; w < kWriters; ++w)
        threads[size_t(w)].join();
    writing = false;
    for (size_t t = kWriters; t < threads.size(); ++t)
        threads[t].join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(db->count(), kWriters * kPerWriter);
    for (int i = 0; i < kWriters * kPerWriter; ++i) {
        std::vector<HXCoreMLVectorSearchResult> results;
        ASSERT_EQ(db->searchCopy(tensor(vectors[size_t(i)]), 1, results), kHXStatusOK);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].key(), "key-" + QByteArray::number(i));
    }
}

} // namespace
