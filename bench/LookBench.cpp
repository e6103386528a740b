// Looks benchmark.
//  - The image encoder: time per photo on renditions of 1024 pixels on their long side (what
//    the look jobs hand it), on one thread. The baseline, measured in the same run, is decoding
//    the rendition's JPEG file, which every photo costs before it is encoded.
//  - The look file's search: time per query (k = 1) at 1,000, 10,000 and 100,000 stored entries
//    of 640 values, through the vector database (its in-memory scan, then the value read from
//    the file), against a plain brute-force loop over the same vectors measured in the same run
//    (one vector object per entry, the cosine with both norms in double, the best kept). Both
//    must name the same entries. Opening the file (checks and loading) is timed too.
// Photographs come from the test images ($KV_TEST_IMAGES or build/test-images); without them,
// the encoder part uses generated pictures. Prints times and ratios; never fails on a time.
// --quick: 1,000 and 10,000 entries only, fewer rounds. --help lists the options.

#include "../Tests/Support/KVRandomVectors.h"
#include "../Tests/Support/KVTestImages.h"
#include "KVBenchCommandLine.h"
#include "KVBenchLog.h"

#include "Common/App/Develop/Looks/KVLookDBInfo.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLImageEncoder.h"
#include "HXQtCore/Vectors/HXCoreMLVectorDatabase.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kRenditionSize = 1024;
constexpr int kDimension = 640;

double msSince(const QElapsedTimer& inTimer)
{
    return double(inTimer.nsecsElapsed()) / 1e6;
}

QList<QImage> photographs()
{
    QList<QImage> photos;
    const QDir dir(KVTest::imagesDir());
    for (const QString& name : dir.entryList({"*.jpg", "*.png"}, QDir::Files, QDir::Name)) {
        const QImage image(dir.filePath(name));
        if (!image.isNull())
            photos.append(image.scaled(kRenditionSize, kRenditionSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    if (photos.isEmpty()) {
        std::mt19937 random(4);
        for (int i = 0; i < 8; ++i) {
            QImage image(kRenditionSize, 683, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, kRenditionSize, 683);
            gradient.setColorAt(0, QColor(int(random() % 256), int(random() % 256), int(random() % 256)));
            gradient.setColorAt(1, QColor(int(random() % 256), int(random() % 256), int(random() % 256)));
            painter.fillRect(image.rect(), gradient);
            photos.append(image);
        }
    }
    return photos;
}

void benchEncoder(int inRounds)
{
    const QList<QImage> photos = photographs();
    QList<QByteArray> files;
    for (const QImage& photo : photos) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 90);
        files.append(jpeg);
    }
    double decodeMs = 0.0, encodeMs = 0.0;
    for (int round = 0; round < inRounds; ++round) {
        for (int i = 0; i < photos.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            const QImage decoded = QImage::fromData(files[i], "JPEG");
            decodeMs += msSince(timer);
            HXCoreMLTensor tensor;
            timer.restart();
            if (HXCoreMLImageEncoder::encode(decoded, &tensor) != kHXStatusOK)
                std::printf("  encoding failed\n");
            encodeMs += msSince(timer);
        }
    }
    const double count = double(inRounds) * photos.size();
    std::printf("Image encoder, %d photos at %d px, one thread:\n", int(photos.size()), kRenditionSize);
    std::printf("  decode JPEG (baseline)  %8.2f ms per photo\n", decodeMs / count);
    std::printf("  encode                  %8.2f ms per photo   (%.2f x the decode)\n", encodeMs / count,
                encodeMs / decodeMs);
}

std::vector<float> randomUnit(std::mt19937& ioRandom)
{
    return KVTest::randomUnitVector(ioRandom, kDimension);
}

// A look file of inVectors: the database makes the file and stores the first entry; the rest go
// in with SQLite directly in one transaction, as a put each would take a disk sync apiece.
bool makeLookFile(const QString& inPath, const std::vector<std::vector<float>>& inVectors)
{
    const QByteArray value = QByteArrayLiteral("{\"Exposure2012\":0.35,\"Contrast2012\":12,\"Vibrance\":20}");
    {
        auto db = HXRef<HXCoreMLVectorDatabase>::make();
        if (db->open(KVLookDBInfo::databaseOptions(false), std::filesystem::path(inPath.toStdU16String())) != kHXStatusOK)
            return false;
        const QByteArray key = "photo-0";
        if (db->put(HXCoreMLTensor(HXCoreMLShape{1, kDimension}, inVectors[0]),
                    reinterpret_cast<const unsigned char*>(key.constData()), quint64(key.size()),
                    reinterpret_cast<const unsigned char*>(value.constData()), quint64(value.size())) != kHXStatusOK)
            return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(inPath.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO entries(key, vector, value) VALUES(?, ?, ?)", -1, &insert, nullptr);
    bool ok = insert != nullptr;
    for (size_t i = 1; ok && i < inVectors.size(); ++i) {
        const QByteArray key = "photo-" + QByteArray::number(qulonglong(i));
        sqlite3_bind_blob(insert, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        // x86-64 stores floats little-endian, as the file does.
        sqlite3_bind_blob(insert, 2, inVectors[i].data(), int(kDimension * sizeof(float)), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 3, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The brute force: every entry's cosine, computed from scratch.
size_t bruteForceNearest(const std::vector<std::vector<float>>& inVectors, const std::vector<float>& inQuery)
{
    size_t best = 0;
    double bestSimilarity = -2.0;
    for (size_t i = 0; i < inVectors.size(); ++i) {
        double dot = 0.0, a = 0.0, b = 0.0;
        for (int d = 0; d < kDimension; ++d) {
            dot += double(inVectors[i][size_t(d)]) * inQuery[size_t(d)];
            a += double(inVectors[i][size_t(d)]) * inVectors[i][size_t(d)];
            b += double(inQuery[size_t(d)]) * inQuery[size_t(d)];
        }
        const double similarity = dot / std::sqrt(a * b);
        if (similarity > bestSimilarity) {
            bestSimilarity = similarity;
            best = i;
        }
    }
    return best;
}

void benchSearch(size_t inEntries, int inQueries)
{
    std::mt19937 random(static_cast<unsigned>(inEntries));
    std::vector<std::vector<float>> vectors;
    vectors.reserve(inEntries);
    for (size_t i = 0; i < inEntries; ++i)
        vectors.push_back(randomUnit(random));
    QTemporaryDir folder;
    const QString path = folder.filePath("Bench.db");
    if (!makeLookFile(path, vectors)) {
        std::printf("  %zu entries: could not make the look file\n", inEntries);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    auto db = HXRef<HXCoreMLVectorDatabase>::make();
    if (db->open(KVLookDBInfo::databaseOptions(true), std::filesystem::path(path.toStdU16String())) != kHXStatusOK) {
        std::printf("  %zu entries: could not open the look file\n", inEntries);
        return;
    }
    const double openMs = msSince(timer);

    // Queries near stored entries, as photos developed alike are.
    std::vector<std::vector<float>> queries;
    std::vector<size_t> targets;
    for (int q = 0; q < inQueries; ++q) {
        const size_t target = random() % inEntries;
        std::vector<float> query = vectors[target];
        std::vector<float> noise = randomUnit(random);
        for (int d = 0; d < kDimension; ++d)
            query[size_t(d)] += 0.3f * noise[size_t(d)];
        queries.push_back(query);
        targets.push_back(target);
    }
    double searchMs = 0.0, bruteMs = 0.0;
    int disagreements = 0;
    for (int q = 0; q < inQueries; ++q) {
        std::vector<HXCoreMLVectorSearchResult> results;
        timer.restart();
        const int status = db->searchCopy(HXCoreMLTensor(HXCoreMLShape{1, kDimension}, queries[size_t(q)]), 1, results);
        searchMs += msSince(timer);
        timer.restart();
        const size_t brute = bruteForceNearest(vectors, queries[size_t(q)]);
        bruteMs += msSince(timer);
        if (status != kHXStatusOK || results.empty()
            || results[0].key() != "photo-" + QByteArray::number(qulonglong(brute)))
            ++disagreements;
    }
    std::printf("  %7zu entries: open %8.1f ms | search %7.3f ms per query | brute force %8.3f ms | %6.1f x faster%s\n",
                inEntries, openMs, searchMs / inQueries, bruteMs / inQueries, bruteMs / searchMs,
                disagreements ? " | RESULTS DIFFER" : "");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool quick = false;
    const int ended = KVBench::parseQuickOnly(app.arguments(), "LookBench", QStringLiteral(
        "Times the image encoder per photo against decoding the rendition's JPEG, and the look file's\n"
        "search against a plain brute-force scan, in the same run."),
        QStringLiteral("1,000 and 10,000 entries only, fewer rounds."), &quick);
    if (ended >= 0)
        return ended;
    KVBench::silenceLog();
    std::printf("LookBench:%s\n", quick ? " (quick)" : "");
    cv::setNumThreads(1);
    benchEncoder(quick ? 1 : 3);
    cv::setNumThreads(-1);
    std::printf("Look file search, %d values per entry, k = 1:\n", kDimension);
    benchSearch(1000, quick ? 20 : 50);
    benchSearch(10000, quick ? 10 : 30);
    if (!quick)
        benchSearch(100000, 20);
    return 0;
}
