// The stand-in host's share of an Analyze without previews: how fast it exports camera-size
// photos, and what its grade writes cost, driven over the real wire as Kavora drives it.
//  - photos: generated 24-megapixel JPEGs (6000 x 4000): a real photograph of the test-image
//    cache (elephants-5640x3172.jpg; a gradient without it) enlarged, shifted a little for each
//    frame, with sensor-like grain (--grain; files of about 9 MB, as a camera's, at the default). --distinct frames are written and
//    hard-linked to the --photos names of the catalog (a catalog of a thousand such files would
//    take 5 GB of a shared disk; the host reads and decodes every name as a photo of its own);
//  - export: "export_photos" of --batch photos at the second cull stage's 1200-pixel size, with
//    --in-flight exports kept going at once, on the host's threads for every processor against
//    the same host on one thread, and that against a plain full-size decode, smooth scaling and
//    JPEG write of each photo on one thread (what the host did before: one photo at a time);
//  - grade writes: "apply_values" of ten photos at a time over the whole catalog twice (the
//    first stage's grades, then the blur and closed-eyes stage's), the state file written after
//    every write against written at most every 250 ms (the program's default), with the size of
//    the state file and of what whole-catalog undo steps would have weighed.
// Prints milliseconds per photo and per write, and the ratios; never fails on a time.

#include "FakeLightroom.h"
#include "../Tests/Tools/FakeWireClient.h"
#include "../Tests/Support/KVTestImages.h"
#include "KVBenchCommandLine.h"
#include "KVBenchPhotos.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

const char kProgram[] = "FakeHostBench";
constexpr int kExportSize = 1200;  // the second cull stage's size limit
constexpr int kGradeBatch = 10;    // photos per grade write, as Kavora's batches
constexpr int kThrottleMs = 250;   // the program's state-write interval
constexpr int kTimeoutMs = 600000;

// One frame of the generated burst, with grain of +-inGrain levels.
QImage frame(const QImage& inScene, int inIndex, int inGrain)
{
    QImage image(KVBench::kCameraSize, QImage::Format_RGB32);
    QPainter painter(&image);
    const int dx = (inIndex * 37) % 120 - 60;
    const int dy = (inIndex * 23) % 80 - 40;
    painter.drawImage(QRect(QPoint(dx - 60, dy - 40), KVBench::kCameraSize + QSize(120, 80)), inScene);
    painter.end();
    // Grain, as a camera's sensor leaves it, which a JPEG's size and decoding time follow.
    if (inGrain <= 0)
        return image;
    QRandomGenerator random(quint32(inIndex) + 1);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random.bounded(2u * unsigned(inGrain) + 1u)) - inGrain;
            const QRgb p = row[x];
            row[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

// The catalog folder with inPhotos names, made from inDistinct generated frames; an existing
// folder that already holds them is used as it is.
bool makeCatalog(const QString& inFolder, int inPhotos, int inDistinct, int inGrain, QString* outError)
{
    const QDir folder(inFolder);
    auto nameOf = [](int inIndex) { return QStringLiteral("Shoot/frame-%1.jpg").arg(inIndex, 4, 10, QLatin1Char('0')); };
    if (folder.exists(nameOf(inPhotos - 1)) && !folder.exists(nameOf(inPhotos)))
        return true;
    // The frames sit in a hidden folder, which the host leaves out of the catalog.
    if (!folder.mkpath(QStringLiteral("Shoot")) || !folder.mkpath(QStringLiteral(".frames"))) {
        *outError = QStringLiteral("cannot make folders in %1").arg(inFolder);
        return false;
    }
    QImage scene = KVTest::testImage(QStringLiteral("elephants-5640x3172.jpg"));
    if (scene.isNull()) {
        scene = QImage(QSize(640, 427), QImage::Format_RGB32);
        for (int y = 0; y < scene.height(); ++y)
            for (int x = 0; x < scene.width(); ++x)
                scene.setPixel(x, y, qRgb(x * 255 / scene.width(), y * 255 / scene.height(), 120));
    }
    QList<int> frames;
    for (int i = 0; i < inDistinct; ++i)
        frames.append(i);
    std::atomic<int> failed{0};
    QtConcurrent::blockingMap(frames, [&](int inIndex) {
        const QString path = folder.filePath(QStringLiteral(".frames/%1.jpg").arg(inIndex));
        if (!QFile::exists(path) && !frame(scene, inIndex, inGrain).save(path, "JPEG", 92))
            ++failed;
    });
    if (failed > 0) {
        *outError = QStringLiteral("cannot write the frames in %1").arg(inFolder);
        return false;
    }
    for (int i = 0; i < inPhotos; ++i) {
        const QString frameFile = folder.filePath(QStringLiteral(".frames/%1.jpg").arg(i % inDistinct));
        const QString photo = folder.filePath(nameOf(i));
        QFile::remove(photo);
        if (::link(QFile::encodeName(frameFile).constData(), QFile::encodeName(photo).constData()) != 0 &&
            !QFile::copy(frameFile, photo)) {
            *outError = QStringLiteral("cannot make %1").arg(photo);
            return false;
        }
    }
    return true;
}

struct Host {
    std::unique_ptr<fakelr::FakeLightroom> host;
    FakeTest::WireClient wire{kTimeoutMs};

    bool start(const QString& inCatalog, int inExportThreads, int inStateIntervalMs)
    {
        fakelr::FakeLightroom::Options options;
        options.catalogDir = inCatalog;
        options.writePortsFile = false;
        options.exportThreads = inExportThreads;
        options.stateWriteIntervalMs = inStateIntervalMs;
        host = std::make_unique<fakelr::FakeLightroom>(options);
        if (!host->start()) {
            std::fprintf(stderr, "%s: the stand-in host did not start: %s\n", kProgram, qPrintable(host->errorString()));
            return false;
        }
        return wire.connect(*host);
    }
};

struct ExportRun {
    double msPerPhoto = 0;
    int photos = 0;
    int failed = 0;
};

// Exports inIds in batches, keeping inInFlight exports going, each into a folder of its own as
// the pixel loader makes one; the files are removed as their export completes.
ExportRun exportAll(Host& ioHost, const QStringList& inIds, int inBatch, int inInFlight)
{
    QTemporaryDir root;
    ExportRun run;
    int nextBatch = 0;
    int pending = 0;
    int sent = 0;
    QHash<QString, QString> folders;
    QElapsedTimer clock;
    clock.start();
    auto sendNext = [&] {
        const QStringList ids = inIds.mid(sent, inBatch);
        const QString job = QStringLiteral("E%1").arg(nextBatch++);
        const QString folder = root.filePath(job);
        QDir().mkpath(folder);
        folders.insert(job, folder);
        ioHost.wire.send({{"cmd", "export_photos"}, {"job_id", job},
                          {"which_photos_desc", QJsonObject{{"which_photos", 6}, {"path", ""}, {"recurse", false},
                                                            {"photo_ids", QJsonArray::fromStringList(ids)}}},
                          {"export_settings", QJsonObject{{"folder", folder}, {"max_size", kExportSize},
                                                          {"resize_long_edge", false}, {"format", "JPEG"}, {"depth", 8}}}});
        sent += int(ids.size());
        ++pending;
    };
    while (sent < inIds.size() && pending < inInFlight)
        sendNext();
    while (pending > 0) {
        const QJsonObject completion = ioHost.wire.readMessage();
        if (completion.value("message").toString() != QLatin1String("export_complete"))
            continue;
        --pending;
        const QJsonArray results = completion.value("results").toArray();
        run.photos += int(results.size());
        run.failed += int(completion.value("failed_photo_ids").toArray().size());
        // The loader reads each file; here its size is read, which proves the file whole.
        for (const QJsonValue& result : results) {
            if (!QImageReader(result.toObject().value("path").toString()).size().isValid())
                ++run.failed;
        }
        QDir(folders.take(completion.value("job_id").toString())).removeRecursively();
        if (sent < inIds.size())
            sendNext();
    }
    run.msPerPhoto = double(clock.nsecsElapsed()) / 1e6 / qMax(1, run.photos);
    return run;
}

// The export as the host made it before: the whole JPEG decoded, scaled down smoothly, written.
double plainExports(const QString& inCatalog, const QStringList& inPaths)
{
    QTemporaryDir folder;
    QElapsedTimer clock;
    clock.start();
    for (const QString& relative : inPaths) {
        const QImage image = QImageReader(QDir(inCatalog).filePath(relative)).read();
        const QImage scaled = image.scaled(image.size().scaled(QSize(kExportSize, kExportSize), Qt::KeepAspectRatioByExpanding),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.convertToFormat(QImage::Format_RGB888).save(folder.filePath(QFileInfo(relative).fileName()), "JPEG", 90);
    }
    return double(clock.nsecsElapsed()) / 1e6 / qMax(1, int(inPaths.size()));
}

struct GradeRun {
    double msPerWrite = 0;
    qint64 stateBytes = 0;
    qint64 catalogBytes = 0;
    int writes = 0;
};

// Two passes of grade writes over every photo, ten at a time, then the host stopped (which
// writes what is pending).
GradeRun gradeAll(const QString& inCatalog, const QStringList& inIds, int inStateIntervalMs)
{
    GradeRun run;
    QFile::remove(QDir(inCatalog).filePath(fakelr::FakeLightroom::kStateFileName));
    Host host;
    if (!host.start(inCatalog, 1, inStateIntervalMs))
        return run;
    QElapsedTimer clock;
    clock.start();
    for (int pass = 0; pass < 2; ++pass) {
        for (int at = 0; at < inIds.size(); at += kGradeBatch) {
            QJsonArray photos;
            for (const QString& id : inIds.mid(at, kGradeBatch))
                photos.append(QJsonObject{{"photo_id", id},
                                          {"meta_data", QJsonObject{{"rating", pass == 0 ? 2 : 1}, {"pickStatus", pass == 0 ? 1 : -1},
                                                                    {"colorNameForLabel", pass == 0 ? "green" : "red"}}}});
            host.wire.ask({{"cmd", "apply_values"}, {"photos", photos}});
            ++run.writes;
        }
    }
    run.msPerWrite = double(clock.nsecsElapsed()) / 1e6 / qMax(1, run.writes);
    run.catalogBytes = QJsonDocument(host.host->state().value("catalog").toObject()).toJson(QJsonDocument::Indented).size();
    host.host->stop();
    run.stateBytes = QFileInfo(host.host->stateFilePath()).size();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The stand-in host's export throughput and grade-write cost."));
    const QCommandLineOption help = KVBench::helpOption();
    const QCommandLineOption photosOption(QStringLiteral("photos"), QStringLiteral("Photos in the catalog (default 1000)."),
                                          QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption distinctOption(QStringLiteral("distinct"),
                                            QStringLiteral("Distinct generated frames behind them (default 20)."),
                                            QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption folderOption(QStringLiteral("folder"),
                                          QStringLiteral("Catalog folder to make or reuse (default: a temporary one)."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption batchOption(QStringLiteral("batch"), QStringLiteral("Photos per export (default 10)."),
                                         QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption inFlightOption(QStringLiteral("in-flight"),
                                            QStringLiteral("Exports kept going at once (default 2)."), QStringLiteral("N"),
                                            QStringLiteral("2"));
    const QCommandLineOption baselineOption(QStringLiteral("baseline-photos"),
                                            QStringLiteral("Photos exported by the one-thread host (default 100)."),
                                            QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption grainOption(QStringLiteral("grain"),
                                         QStringLiteral("Grain of the generated frames, in levels (default 4; 0 for none)."),
                                         QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption quickOption(QStringLiteral("quick"),
                                         QStringLiteral("A short run: 100 photos, 20 of them through the one-thread host "
                                                        "(unless --photos or --baseline-photos say otherwise)."));
    parser.addOptions({help, quickOption, photosOption, distinctOption, folderOption, batchOption, inFlightOption,
                       baselineOption, grainOption});
    const int parsed = KVBench::parseCommandLine(parser, help, app.arguments(), kProgram);
    if (parsed >= 0)
        return parsed;
    const auto number = [&](const QCommandLineOption& inOption, int* outValue) {
        return KVBench::wholeNumber(parser, inOption, 1, outValue);
    };
    int photos = 0, distinct = 0, batch = 0, inFlight = 0, baselinePhotos = 0;
    if (!number(photosOption, &photos) || !number(distinctOption, &distinct) || !number(batchOption, &batch) ||
        !number(inFlightOption, &inFlight) || !number(baselineOption, &baselinePhotos))
        return KVBench::usageError(kProgram, QStringLiteral("--photos, --distinct, --batch, --in-flight and --baseline-photos take a number above 0"));
    int grain = 0;
    if (!KVBench::wholeNumber(parser, grainOption, 0, &grain))
        return KVBench::usageError(kProgram, QStringLiteral("--grain takes a number, 0 or more"));
    if (parser.isSet(quickOption)) {
        if (!parser.isSet(photosOption))
            photos = 100;
        if (!parser.isSet(baselineOption))
            baselinePhotos = 20;
    }

    QTemporaryDir temporary;
    const QString catalog = parser.isSet(folderOption) ? QDir(parser.value(folderOption)).absolutePath() : temporary.path();
    QString error;
    QElapsedTimer clock;
    clock.start();
    if (!makeCatalog(catalog, photos, qMin(distinct, photos), grain, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(error));
        return 1;
    }
    const qint64 frameBytes = QFileInfo(QDir(catalog).filePath(".frames/0.jpg")).size();
    std::printf("catalog: %d photos of %dx%d (%d distinct frames, %.1f MB each), made in %.1f s, in %s\n", photos,
                KVBench::kCameraSize.width(), KVBench::kCameraSize.height(), qMin(distinct, photos), frameBytes / 1e6,
                clock.elapsed() / 1000.0, qPrintable(catalog));
    const int cores = QThread::idealThreadCount();

    Host host;
    if (!host.start(catalog, 0, kThrottleMs))
        return 1;
    const QStringList ids = host.host->photoIds();
    if (ids.size() != photos) {
        std::fprintf(stderr, "%s: the host sees %d photos, not %d\n", kProgram, int(ids.size()), photos);
        return 1;
    }
    std::printf("export: batches of %d at %d pixels, %d in flight\n", batch, kExportSize, inFlight);
    const ExportRun all = exportAll(host, ids, batch, inFlight);
    host.host.reset();
    Host one;
    if (!one.start(catalog, 1, kThrottleMs))
        return 1;
    const QStringList baseline = ids.mid(0, qMin(baselinePhotos, photos));
    const ExportRun single = exportAll(one, baseline, batch, inFlight);
    QStringList baselinePaths;
    for (const QString& id : baseline)
        baselinePaths.append(one.host->photoRelativePath(id));
    one.host.reset();
    const double plain = plainExports(catalog, baselinePaths);
    std::printf("  %2d threads: %7.1f ms per photo (%d photos, %d failed); %.1f s per 1000 photos\n", cores,
                all.msPerPhoto, all.photos, all.failed, all.msPerPhoto);
    std::printf("   1 thread : %7.1f ms per photo (%d photos, %d failed); %.1f s per 1000 photos\n", single.msPerPhoto,
                single.photos, single.failed, single.msPerPhoto);
    std::printf("   plain    : %7.1f ms per photo (full decode, smooth scale, JPEG write, one thread)\n", plain);
    std::printf("  speed-up: %.1f on %d processors; one thread against plain: %.2f; all against plain: %.1f\n",
                single.msPerPhoto / qMax(0.001, all.msPerPhoto), cores, plain / qMax(0.001, single.msPerPhoto),
                plain / qMax(0.001, all.msPerPhoto));

    std::printf("grade writes: apply_values of %d photos, twice over the catalog\n", kGradeBatch);
    const GradeRun every = gradeAll(catalog, ids, 0);
    const GradeRun throttled = gradeAll(catalog, ids, kThrottleMs);
    std::printf("  state file after every write: %6.2f ms per write (%d writes), file %.2f MB\n", every.msPerWrite,
                every.writes, every.stateBytes / 1e6);
    std::printf("  state file every %d ms     : %6.2f ms per write (%d writes), file %.2f MB\n", kThrottleMs,
                throttled.msPerWrite, throttled.writes, throttled.stateBytes / 1e6);
    std::printf("  ratio: %.1f; the catalog part %.2f MB, as whole-catalog undo steps %d copies: %.1f MB\n",
                every.msPerWrite / qMax(0.001, throttled.msPerWrite), every.catalogBytes / 1e6,
                qMin(every.writes, 100), every.catalogBytes * qMin(every.writes, 100) / 1e6);
    return 0;
}
