// Find-similar benchmark on generated photo bursts (every draw from generators seeded by --seed)
// and on real photographs from the test-image cache (scripts/fetch-test-images.sh):
//  - cold: analysis time per photo (preview read + ORB) against plain OpenCV (cv::imread at full
//    size + resize + ORB), for two generated image sizes and for each real photograph;
//  - warm: the comparison stage (the median of a few runs) against the plain all-ordered-pairs
//    implementation, for capture time windows off, 10, 60, 600 and 3600 s, with a check that
//    both give the same groups;
//  - peak memory of a warm run at n = 5000 with the window off;
//  - the pair score on one thread through each kernel this processor runs, against two
//    brute-force matchers per pair as the reference scores it;
//  - pairwise precision and recall of the groups against the burst labels, visual similarity 1-4.
// Prints ratios measured in the same run; never fails on a time. --quick uses small n; the sets
// it builds are the same as in a full run with the same seed. --help lists the options.

#include "../Tests/Common/App/Cull/KVFindSimilarReference.h"
#include "../Tests/Support/KVTestImages.h"
#include "KVBenchCommandLine.h"
#include "KVBenchLog.h"
#include "KVBenchPhotos.h"

#include "Common/App/Cull/KVFindSimilarApproximateAlgorithm.h"
#include "Common/App/Cull/KVFindSimilarMatchKernel.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"
#include "VOVirovuzu/VOPreviewReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>

namespace {

constexpr unsigned kDefaultSeed = 1234;
constexpr unsigned kColdStream = 0;  // generated sets use their size n as their stream
constexpr int kFastRuns = 5;          // the warm comparison's fast time is their median

// The generator of one stage or set, seeded from the run's seed and the stream's number: a set
// never depends on which stages ran before it, so --quick, which skips some, builds the same sets.
std::mt19937 seededStream(unsigned inSeed, unsigned inStream)
{
    std::seed_seq seq{inSeed, inStream};
    return std::mt19937(seq);
}

// The first eight hex digits of an MD5, to compare sets and groups between runs at a glance.
QByteArray shortDigest(const QCryptographicHash& inHash)
{
    return inHash.result().toHex().left(8);
}

struct Photo {
    int burst;
    cv::Mat pixels;   // only for the cold files
};

// A random scene: a gradient and coloured shapes; frames of one burst shift and brighten it a
// little and add noise, as a hand-held burst would. The noise comes from an OpenCV generator
// seeded from ioNoise (drawing each of its values from ioNoise itself would be slower).
cv::Mat renderScene(std::mt19937& ioScene, int inShift, int inBrightness, std::mt19937& ioNoise, cv::Size inSize)
{
    std::mt19937 scene = ioScene;   // the same shapes for every frame of the burst
    cv::Mat canvas(240 + 16, 320 + 16, CV_8UC3);
    const cv::Scalar from(scene() % 256, scene() % 256, scene() % 256);
    const cv::Scalar to(scene() % 256, scene() % 256, scene() % 256);
    for (int y = 0; y < canvas.rows; ++y)
        canvas.row(y).setTo(from + (to - from) * (double(y) / canvas.rows));
    const int shapes = 12 + int(scene() % 12);
    for (int s = 0; s < shapes; ++s) {
        const cv::Scalar colour(scene() % 256, scene() % 256, scene() % 256);
        const cv::Point p(int(scene() % canvas.cols), int(scene() % canvas.rows));
        const int r = 6 + int(scene() % 40);
        switch (scene() % 3) {
        case 0: cv::circle(canvas, p, r, colour, cv::FILLED); break;
        case 1: cv::rectangle(canvas, p, p + cv::Point(r, r / 2 + 4), colour, cv::FILLED); break;
        default: cv::line(canvas, p, p + cv::Point(r * 2, -r), colour, 3); break;
        }
    }
    cv::Mat frame = canvas(cv::Rect(8 + inShift, 8 + inShift / 2, 320, 240)).clone();
    frame += cv::Scalar::all(inBrightness);
    cv::Mat noise(frame.size(), CV_8UC3);
    cv::RNG(ioNoise()).fill(noise, cv::RNG::NORMAL, 0, 6);
    frame += noise;
    cv::Mat out;
    cv::resize(frame, out, inSize, 0, 0, inSize.width < 320 ? cv::INTER_AREA : cv::INTER_LINEAR);
    return out;
}

struct Dataset {
    HXRef<KVPhotosResult> photos;
    HXRef<KVFindSimilarAlgorithmApproximateCache> cache;
    std::vector<int> bursts;   // burst label per photo, in set order
    QByteArray digest;         // of the rendered previews and capture dates
};

// n photos in bursts of 2-8 frames 1 s apart, 30-600 s between bursts, two photo sizes;
// descriptors computed on 160 x 120 renderings through the algorithm's own keypoint step.
Dataset makeDataset(int inCount, unsigned inSeed)
{
    Dataset data;
    data.photos = HXRef<KVPhotosResult>::make();
    data.cache = HXRef<KVFindSimilarAlgorithmApproximateCache>::make();
    std::mt19937 random = seededStream(inSeed, unsigned(inCount));
    QCryptographicHash digest(QCryptographicHash::Md5);
    qint64 date = 1'600'000'000;
    int burst = 0;
    while (int(data.bursts.size()) < inCount) {
        const int frames = 2 + int(random() % 7);
        std::mt19937 scene(random());
        const QSize size = (random() % 2) ? QSize(6000, 4000) : QSize(4000, 3000);
        for (int f = 0; f < frames && int(data.bursts.size()) < inCount; ++f) {
            HXRef<KVPhotoInfo> photo = HXRef<KVPhotoInfo>::make();
            const int index = int(data.bursts.size());
            photo->setUuid(QStringLiteral("uuid-%1").arg(index));
            photo->path = HXQtPath(QStringLiteral("/bench/IMG_%1.JPG").arg(index, 5, 10, QLatin1Char('0')));
            photo->logName = photo->path.fileName();
            photo->dimensions = size;
            photo->capture_date = date + f;
            data.photos->add(photo.get());
            // One draw per statement: the order of draws in a call's arguments is unspecified.
            const int shift = int(random() % 5);
            const int brightness = int(random() % 12);
            const cv::Mat pixels = renderScene(scene, shift, brightness, random, cv::Size(160, 120));
            KVFindSimilarApproximateAlgorithm::computePhotoKeypoints(photo.get(), KVBench::toQImage(pixels), 16, data.cache.get());
            data.bursts.push_back(burst);
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.data), qsizetype(pixels.total() * pixels.elemSize())));
            digest.addData(QByteArray::number(photo->capture_date));
        }
        date += frames + 30 + qint64(random() % 571);
        ++burst;
    }
    data.digest = shortDigest(digest);
    return data;
}

KVFindSimilarParams paramsFor(const Dataset& inData, int inWindow, int inVisual)
{
    KVFindSimilarParams params;
    params.kind = 2;
    params.source = 1;
    params.dimensionMode = 1;
    params.visualSimilarity = inVisual;
    params.timeBetweenPhotos = inWindow;
    params.threadCount = HXProcessGetNumProcessors();
    params.photos = inData.photos;
    return params;
}

HXRef<KVFindSimilarResults> runFast(const KVFindSimilarParams& inParams, const Dataset& inData, double* outMs)
{
    HXRef<HXProgress> progress = HXRef<HXProgress>::make();
    HXRef<KVFindSimilarApproximateAlgorithm> algorithm = HXRef<KVFindSimilarApproximateAlgorithm>::make();
    algorithm->logLevel = 0;
    KVFindSimilarResults* results = nullptr;
    KVFindSimilarAlgorithmCache* cache = HXRef<KVFindSimilarAlgorithmApproximateCache>(inData.cache).detach();
    QElapsedTimer timer;
    timer.start();
    const int status = algorithm->run(inParams, progress.get(), &results, &cache);
    *outMs = double(timer.nsecsElapsed()) / 1e6;
    if (cache)
        cache->Release();
    if (status != kHXStatusOK)
        std::printf("  run failed with %d\n", status);
    return HXRef<KVFindSimilarResults>::adopt(results);
}

long readStatusKb(const char* inKey)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(inKey))
            return line.mid(int(qstrlen(inKey))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

struct ColdTimes {
    double oursMs = 0;    // per photo: preview read + ORB through the algorithm's own steps
    double plainMs = 0;   // per photo: cv::imread at full size + resize + ORB
};

// Times both analyses of inFiles on one thread, inRepeats rounds of plain then ours after one
// plain round that warms the page cache for both.
ColdTimes timeCold(const std::vector<QString>& inFiles, int inRepeats)
{
    const int openCVThreads = cv::getNumThreads();
    cv::setNumThreads(1);
    auto cache = HXRef<KVFindSimilarAlgorithmApproximateCache>::make();
    std::vector<HXRef<KVPhotoInfo>> photos;
    for (const QString& path : inFiles) {
        HXRef<KVPhotoInfo> photo = HXRef<KVPhotoInfo>::make();
        photo->path = HXQtPath(path);
        photos.push_back(photo);
    }
    const auto ours = [&] {
        for (const auto& photo : photos) {
            QImage image;
            KVFindSimilarAlgorithm::loadAnalysisImage(photo.get(), &image);
            KVFindSimilarApproximateAlgorithm::computePhotoKeypoints(photo.get(), image, 16, cache.get());
        }
    };
    const auto plain = [&] {
        const cv::Ptr<cv::ORB> orb = cv::ORB::create(16, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20);
        for (const QString& path : inFiles) {
            const cv::Mat full = cv::imread(path.toStdString(), cv::IMREAD_COLOR);
            cv::Mat small;
            cv::resize(full, small, cv::Size(160, 120), 0, 0, cv::INTER_AREA);
            std::vector<cv::KeyPoint> keypoints;
            cv::Mat descriptors;
            orb->detectAndCompute(small, cv::noArray(), keypoints, descriptors);
        }
    };
    plain();
    qint64 plainNs = 0, oursNs = 0;
    QElapsedTimer timer;
    for (int r = 0; r < inRepeats; ++r) {
        timer.start();
        plain();
        plainNs += timer.nsecsElapsed();
        timer.start();
        ours();
        oursNs += timer.nsecsElapsed();
    }
    cv::setNumThreads(openCVThreads);
    const double runs = double(inRepeats) * double(inFiles.size());
    return {double(oursNs) / 1e6 / runs, double(plainNs) / 1e6 / runs};
}

void printCold(const QString& inWhat, const ColdTimes& inTimes)
{
    std::printf("  %s: preview+ORB %.2f ms, imread+resize+ORB %.2f ms, ratio %.3f (%.1fx faster)\n",
                qPrintable(inWhat), inTimes.oursMs, inTimes.plainMs, inTimes.oursMs / inTimes.plainMs,
                inTimes.plainMs / inTimes.oursMs);
}

// Generated scenes are smooth upscaled renderings, which decode faster than real photographs of
// the same size; the real ones show what the preview read saves on camera files.
void coldBenchmark(int inPerSize, int inRepeats, unsigned inSeed, const QString& inImages)
{
    std::printf("\nCold analysis per photo (one thread), %d generated files per size:\n", inPerSize);
    QTemporaryDir dir;
    std::mt19937 random = seededStream(inSeed, kColdStream);
    const cv::Size sizes[] = {{2400, 1600}, {4000, 3000}};
    for (const cv::Size& size : sizes) {
        std::vector<QString> files;
        for (int i = 0; i < inPerSize; ++i) {
            std::mt19937 scene(random());
            const cv::Mat pixels = renderScene(scene, 0, 0, random, size);
            const QString path = dir.filePath(QStringLiteral("c%1_%2.jpg").arg(size.width).arg(i));
            cv::imwrite(path.toStdString(), pixels, {cv::IMWRITE_JPEG_QUALITY, 90});
            files.push_back(path);
        }
        printCold(QStringLiteral("%1x%2 JPEG").arg(size.width).arg(size.height), timeCold(files, 1));
    }

    // The same photographed scene at three sizes (progressive JPEGs; the two larger embed an EXIF
    // thumbnail), then two baseline camera photographs, one with a thumbnail and one without.
    const QStringList photos = {"elephants-1920x1080.jpg", "elephants-3840x2160.jpg", "elephants-5640x3172.jpg",
                                "wood-2560x1920.jpg", "ladybird-2560x1600.jpg"};
    const QDir images(inImages);
    std::printf("Real photographs from %s, each timed %d times:\n", qPrintable(images.path()), inRepeats);
    for (const QString& name : photos) {
        const QString path = images.filePath(name);
        VOPreviewReader::Result preview;
        const QSize box(kKVFindSimilarPreviewWidth, kKVFindSimilarPreviewHeight);
        if (VOPreviewReader::read(HXQtPath(path), box, &preview) != kHXStatusOK) {
            std::printf("  %s: absent or unreadable; run scripts/fetch-test-images.sh (or set KV_TEST_IMAGES, or "
                        "pass --images)\n", qPrintable(name));
            continue;
        }
        const char* source = preview.source == VOPreviewReader::Source::EmbeddedPreview ? "embedded preview" : "scaled decode";
        printCold(QStringLiteral("%1 (%2x%3, %4)")
                      .arg(name).arg(preview.fileSize.width()).arg(preview.fileSize.height()).arg(QLatin1String(source)),
                  timeCold({path}, inRepeats));
    }
}

// The pair score on one thread: every kernel this processor runs, and the reference's two
// brute-force matchers, over the same pairs of the set's photos (each photo with the next few).
void kernelBenchmark(const Dataset& inData, int inRounds)
{
    std::vector<cv::Mat> matrices;
    for (const QString& id : inData.photos->ids()) {
        const auto* entry = inData.cache->find(inData.photos->photoInfo(id));
        if (entry && entry->descriptors.rows >= 2)
            matrices.push_back(entry->descriptors);
    }
    std::vector<KVFindSimilarMatchKernel::DescriptorSet> sets(matrices.begin(), matrices.end());
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < int(sets.size()); ++i)
        for (int j = i + 1; j < std::min(int(sets.size()), i + 9); ++j)
            pairs.emplace_back(i, j);
    if (pairs.empty())
        return;
    const int openCVThreads = cv::getNumThreads();
    cv::setNumThreads(1);
    QElapsedTimer timer;
    std::vector<int> reference;
    timer.start();
    for (const auto& pair : pairs)
        reference.push_back(KVFindSimilarReference::bfScore(matrices[size_t(pair.first)], matrices[size_t(pair.second)], 0));
    const double referenceNs = double(timer.nsecsElapsed()) / double(pairs.size());
    cv::setNumThreads(openCVThreads);
    std::printf("\nPair score on one thread, %zu pairs of the n = %d set (ORB's 16 rows of 32 bytes at most):\n",
                pairs.size(), int(inData.bursts.size()));
    std::printf("  two brute-force matchers (reference) %8.0f ns per pair\n", referenceNs);
    for (KVFindSimilarMatchKernel::Kernel kernel : KVFindSimilarMatchKernel::supportedKernels()) {
        bool same = true;
        qint64 best = LLONG_MAX;
        for (int round = 0; round < inRounds; ++round) {
            timer.start();
            for (size_t p = 0; p < pairs.size(); ++p) {
                int score = 0;
                KVFindSimilarMatchKernel::score(kernel, sets[size_t(pairs[p].first)], sets[size_t(pairs[p].second)], &score);
                same = same && score == reference[p];
            }
            best = std::min(best, timer.nsecsElapsed());
        }
        const double ns = double(best) / double(pairs.size());
        std::printf("  kernel %-18s %16.0f ns per pair, %6.1fx the reference, same scores: %s%s\n",
                    KVFindSimilarMatchKernel::name(kernel), ns, referenceNs / ns, same ? "yes" : "NO",
                    kernel == KVFindSimilarMatchKernel::bestKernel() ? " (chosen)" : "");
    }
}

void precisionRecall(const Dataset& inData, int inWindow)
{
    const int n = int(inData.bursts.size());
    std::printf("  window %s:", inWindow ? QByteArray::number(inWindow).append(" s").constData() : "off");
    for (int visual = 1; visual <= 4; ++visual) {
        double ms = 0;
        HXRef<KVFindSimilarResults> result = runFast(paramsFor(inData, inWindow, visual), inData, &ms);
        QHash<QString, int> groupOf;
        int g = 0;
        for (KVFindSimilarResultsGroup* group : result->groups()) {
            for (const QString& id : group->ids)
                groupOf.insert(id, g);
            ++g;
        }
        const QStringList& ids = inData.photos->ids();
        qint64 truePairs = 0, groupedPairs = 0, both = 0;
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                const bool same = inData.bursts[size_t(i)] == inData.bursts[size_t(j)];
                const int gi = groupOf.value(ids[i], -1);
                const bool grouped = gi >= 0 && gi == groupOf.value(ids[j], -2);
                truePairs += same;
                groupedPairs += grouped;
                both += same && grouped;
            }
        }
        std::printf("  vs%d P %.3f R %.3f", visual, groupedPairs ? double(both) / groupedPairs : 1.0,
                    truePairs ? double(both) / truePairs : 1.0);
    }
    std::printf("\n");
}

struct Options {
    bool quick = false;
    unsigned seed = kDefaultSeed;
    QString images;
};

// The options, or the exit code when the run ends here: 0 after --help, KVBench::kExitUsage
// after a bad argument (with a message on stderr).
int parseOptions(const QStringList& inArguments, Options* outOptions)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Compares the find-similar algorithm with plain OpenCV (cold analysis) and with the reference\n"
        "implementation (warm comparison) in the same run, and prints ratios, peak memory and the\n"
        "grouping's precision and recall on generated bursts."));
    const QCommandLineOption help = KVBench::helpOption();
    const QCommandLineOption quick(QStringLiteral("quick"),
                                   QStringLiteral("Small sizes only (n = 200 and 1000; fewer cold files and repeats)."));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of every generated scene and set (default %1).").arg(kDefaultSeed),
                                  QStringLiteral("n"), QString::number(kDefaultSeed));
    const QCommandLineOption images = KVBench::imagesOption();
    parser.addOptions({help, quick, seed, images});
    const auto fail = [](const QString& inMessage) { return KVBench::usageError("FindSimilarBench", inMessage); };
    const int ended = KVBench::parseCommandLine(parser, help, inArguments, "FindSimilarBench");
    if (ended >= 0)
        return ended;
    bool ok = false;
    outOptions->seed = parser.value(seed).toUInt(&ok);
    if (!ok)
        return fail(QStringLiteral("--seed needs a whole number from 0 to %1").arg(UINT_MAX));
    outOptions->quick = parser.isSet(quick);
    outOptions->images = parser.value(images);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    const int exitCode = parseOptions(app.arguments(), &options);
    if (exitCode >= 0)
        return exitCode;
    const bool quick = options.quick;
    const auto sink = KVBench::silenceLog();
    std::printf("FindSimilarBench: %d threads, seed %u%s\n", HXProcessGetNumProcessors(), options.seed,
                quick ? " (quick)" : "");

    coldBenchmark(quick ? 8 : 30, quick ? 3 : 10, options.seed, options.images);

    kernelBenchmark(makeDataset(200, options.seed), quick ? 3 : 10);

    const std::vector<int> sizes = quick ? std::vector<int>{200, 1000} : std::vector<int>{200, 1000, 5000};
    const int windows[] = {0, 10, 60, 600, 3600};
    std::printf("\nWarm comparison (visual similarity 2, equal dimensions), fast (median of %d runs) / reference:\n",
                kFastRuns);
    for (int n : sizes) {
        QElapsedTimer build;
        build.start();
        const Dataset data = makeDataset(n, options.seed);
        std::printf(" n = %d (dataset %lld ms, set %s)\n", n, build.elapsed(), data.digest.constData());
        if (n == 5000) {
            // Peak memory first, before any reference run raises the high-water mark.
            const long rssBefore = readStatusKb("VmRSS:");
            resetPeak();
            double ms = 0;
            HXRef<KVFindSimilarResults> result = runFast(paramsFor(data, 0, 2), data, &ms);
            const long peak = readStatusKb("VmHWM:");
            std::printf("  peak memory, window off: VmHWM %ld KiB (resident before the run %ld KiB, +%ld KiB), "
                        "%d groups in %.1f ms\n",
                        peak, rssBefore, peak - rssBefore, int(result->groups().size()), ms);
        }
        for (int window : windows) {
            const KVFindSimilarParams params = paramsFor(data, window, 2);
            // A fast run lasts a fraction of a second, which the other work on a shared machine
            // can double; the median of a few runs is steadier. The reference runs once: it
            // lasts long enough to average the load out.
            std::vector<double> fastRuns(kFastRuns);
            HXRef<KVFindSimilarResults> fast;
            for (double& ms : fastRuns)
                fast = runFast(params, data, &ms);
            std::sort(fastRuns.begin(), fastRuns.end());
            const double fastMs = fastRuns[fastRuns.size() / 2];
            const bool withReference = true;
            if (!withReference) {
                std::printf("  window %4s: fast %9.1f ms, %4d groups (reference skipped)\n",
                            window ? QByteArray::number(window).constData() : "off", fastMs, int(fast->groups().size()));
                continue;
            }
            HXRef<HXProgress> progress = HXRef<HXProgress>::make();
            QElapsedTimer timer;
            timer.start();
            HXRef<KVFindSimilarResults> reference = KVFindSimilarReference::approximate(params, data.cache.get(), progress.get());
            const double referenceMs = double(timer.nsecsElapsed()) / 1e6;
            const QByteArray fastJson = KVFindSimilarReference::json(fast.get());
            const bool same = fastJson == KVFindSimilarReference::json(reference.get());
            QCryptographicHash groups(QCryptographicHash::Md5);
            groups.addData(fastJson);
            std::printf("  window %4s: fast %9.1f ms, reference %9.1f ms, ratio %.4f (%.0fx), %4d groups %s, same groups: %s\n",
                        window ? QByteArray::number(window).constData() : "off", fastMs, referenceMs,
                        fastMs / referenceMs, referenceMs / fastMs, int(fast->groups().size()),
                        shortDigest(groups).constData(), same ? "yes" : "NO");
        }
        if (n == 1000) {
            std::printf(" precision / recall against the bursts, n = %d:\n", n);
            precisionRecall(data, 0);
            precisionRecall(data, 60);
        }
    }
    HXLogRemoveSink(sink);
    return 0;
}
