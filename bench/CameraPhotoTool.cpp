// kavora-camera-photos: writes a folder of camera-size photos for measuring an Analyze beside the
// stand-in host (bench/analyze-beside-host.sh).
//
//   kavora-camera-photos --out DIR --count N [--preview] [--quality Q] [--threads T] [--images DIR]
//
// Photo i belongs to burst i / 4: the bursts take turns among the large real photographs of the
// test-image pool, enlarged to 6000 x 4000; the four frames of a burst are shifted a little and
// taken one second apart (EXIF capture date), the bursts two minutes apart, so the 60-second
// window groups each burst and no more. Two bursts of three show the astronaut's portrait, one
// of those with its eyes painted shut; every tenth photo is blurred. Each file carries a camera's
// 160 x 120 EXIF thumbnail, or with --preview an 1800 x 1200 preview. JPEG quality Q (default
// 60) keeps a file under 1 MB. Prints the count, the size on disk and the time taken.

#include "KVBenchCommandLine.h"
#include "KVBenchLog.h"
#include "KVBenchPhotos.h"

#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLFaceDetectionPipeline.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"

#include "../Tests/Support/KVFaceFixtures.h"
#include "../Tests/Support/KVTestImages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kFramesPerBurst = 4;
constexpr int kBurstSeconds = 120;
constexpr int kShift = 60;          // pixels between frames of a burst
constexpr int kPortraitSide = 1800;

// Real photographs without much fine detail, so that a file stays under a megabyte.
const char* const kSources[] = {
    "plasma-volna-5120x2880.jpg", "ladybird-2560x1600.jpg",      "wood-2560x1920.jpg",
    "mate-garden-2560x1600.jpg",  "mate-twowings-2560x1600.jpg", "plasma-kite-2560x1600.jpg",
    "mate-aqua-2560x1600.jpg",    "plasma-bythewater-2560x1600.jpg", "mate-yellowflower-2560x1600.jpg",
};

struct Scenes {
    std::vector<cv::Mat> sources;   // as read; each burst enlarges its own
    cv::Mat portrait;               // kPortraitSide square, eyes open
    cv::Mat portraitShut;           // the same with the eyes painted shut (empty without a face)
};

cv::Mat toMat(const QImage& inImage)
{
    const QImage rgb = inImage.convertToFormat(QImage::Format_RGB888);
    cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

// The portrait at its pasted size, and once more with the eyes of its first face painted shut
// (found by the face pipeline, so the inference service must run).
void preparePortraits(const QString& inImages, Scenes* ioScenes)
{
    const cv::Mat astronaut = cv::imread(QDir(inImages).filePath("astronaut.png").toStdString());
    if (astronaut.empty())
        return;
    cv::resize(astronaut, ioScenes->portrait, cv::Size(kPortraitSide, kPortraitSide), 0, 0, cv::INTER_CUBIC);
    const QImage open = KVBench::toQImage(ioScenes->portrait);
    HXImageRef image = HXImageCreateWithQImage(open);
    std::vector<std::vector<HXCoreMLFace>> faces;
    const int status = HXCoreMLFaceDetectionPipeline({image}, 1, nullptr, kHXCoreMLFaceFeatureBoxesAndEyeState, &faces,
                                                     qint64(kPortraitSide) * kPortraitSide);
    HXImageRelease(image);
    if (status == kHXStatusOK && !faces.empty() && !faces.front().empty())
        ioScenes->portraitShut = toMat(KVTest::paintEyesShut(open, faces.front().front()));
}

QString captureDate(int inIndex)
{
    const QDateTime start(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
    const int burst = inIndex / kFramesPerBurst;
    const int frame = inIndex % kFramesPerBurst;
    return start.addSecs(qint64(burst) * kBurstSeconds + frame).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

// The frames of one burst: the source enlarged once, each frame a shifted cut of it.
bool writeBurst(const Scenes& inScenes, int inBurst, int inCount, const QDir& inOut, bool inPreview, int inQuality)
{
    const cv::Mat& source = inScenes.sources[size_t(inBurst) % inScenes.sources.size()];
    const cv::Size canvasSize(KVBench::kCameraSize.width() + kShift * kFramesPerBurst,
                              KVBench::kCameraSize.height() + kShift * kFramesPerBurst);
    const cv::Mat canvas = KVBench::coverResize(source, canvasSize);
    const cv::Mat* portrait = nullptr;
    if (!inScenes.portrait.empty() && inBurst % 3 == 0)
        portrait = &inScenes.portrait;
    else if (!inScenes.portraitShut.empty() && inBurst % 3 == 1)
        portrait = &inScenes.portraitShut;
    for (int frame = 0; frame < kFramesPerBurst; ++frame) {
        const int index = inBurst * kFramesPerBurst + frame;
        if (index >= inCount)
            break;
        cv::Mat scene = canvas(cv::Rect(frame * kShift, frame * kShift / 3, KVBench::kCameraSize.width(),
                                        KVBench::kCameraSize.height()))
                            .clone();
        if (portrait) {
            const int x = 600 + (inBurst * 373) % 3000;
            portrait->copyTo(scene(cv::Rect(x, 1000, portrait->cols, portrait->rows)));
        }
        if (index % 10 == 7) {
            cv::Mat small;
            cv::resize(scene, small, cv::Size(scene.cols / 8, scene.rows / 8), 0, 0, cv::INTER_AREA);
            cv::resize(small, scene, scene.size(), 0, 0, cv::INTER_LINEAR);
        }
        cv::putText(scene, std::to_string(index), cv::Point(200, 3600), cv::FONT_HERSHEY_SIMPLEX, 12,
                    cv::Scalar(255, 255, 255), 20);
        const QString name = QStringLiteral("IMG_%1.jpg").arg(index, 5, 10, QLatin1Char('0'));
        if (!KVBench::writeCameraJpeg(inOut.filePath(name), scene, inPreview, inQuality, captureDate(index))) {
            std::fprintf(stderr, "kavora-camera-photos: cannot write %s\n", qPrintable(inOut.filePath(name)));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes camera-size photos (6000 x 4000 JPEGs) in bursts."));
    const QCommandLineOption help = KVBench::helpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder to write into (made if missing)."),
                                 QStringLiteral("dir"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("Number of photos."), QStringLiteral("n"));
    const QCommandLineOption preview(QStringLiteral("preview"),
                                     QStringLiteral("Embed an 1800 x 1200 preview (default: a 160 x 120 thumbnail)."));
    const QCommandLineOption quality(QStringLiteral("quality"), QStringLiteral("JPEG quality (default 60)."),
                                     QStringLiteral("q"), QStringLiteral("60"));
    const QCommandLineOption threads(QStringLiteral("threads"),
                                     QStringLiteral("Threads (default half the processors)."), QStringLiteral("n"));
    const QCommandLineOption images = KVBench::imagesOption();
    parser.addOptions({help, out, count, preview, quality, threads, images});
    const int ended = KVBench::parseCommandLine(parser, help, app.arguments(), "kavora-camera-photos");
    if (ended >= 0)
        return ended;
    int photos = 0;
    if (!KVBench::wholeNumber(parser, count, 1, &photos) || !parser.isSet(out))
        return KVBench::usageError("kavora-camera-photos", QStringLiteral("--out and a positive --count are needed"));
    int jpegQuality = 0;
    if (!KVBench::wholeNumber(parser, quality, 1, &jpegQuality) || jpegQuality > 100)
        return KVBench::usageError("kavora-camera-photos", QStringLiteral("--quality needs 1 to 100"));
    int threadCount = std::max(1, HXProcessGetNumProcessors() / 2);
    if (parser.isSet(threads) && !KVBench::wholeNumber(parser, threads, 1, &threadCount))
        return KVBench::usageError("kavora-camera-photos", QStringLiteral("--threads needs a positive number"));
    const QDir outDir(parser.value(out));
    if (!QDir().mkpath(outDir.path()))
        return KVBench::usageError("kavora-camera-photos", QStringLiteral("cannot make %1").arg(outDir.path()));

    Scenes scenes;
    for (const char* name : kSources) {
        cv::Mat source = cv::imread(QDir(parser.value(images)).filePath(name).toStdString());
        if (!source.empty())
            scenes.sources.push_back(source);
    }
    if (scenes.sources.empty()) {
        std::fprintf(stderr, "kavora-camera-photos: none of the source photographs is in %s "
                             "(scripts/fetch-test-images.sh fetches them)\n",
                     qPrintable(parser.value(images)));
        return 1;
    }
    KVBench::silenceLog();
    gKVHostConfig.completeForProduct(kHXProductKavora);
    if (HXCoreMLInferenceService::sharedInstance()->startup(HXProductGetProduct(kHXProductKavora, 0)) == kHXStatusOK)
        preparePortraits(parser.value(images), &scenes);
    HXCoreMLInferenceService::sharedInstance()->shutdown();
    if (scenes.portraitShut.empty())
        std::fprintf(stderr, "kavora-camera-photos: no face found to paint shut; the portraits keep open eyes\n");

    QElapsedTimer timer;
    timer.start();
    const int bursts = (photos + kFramesPerBurst - 1) / kFramesPerBurst;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threadCount; ++t) {
        workers.emplace_back([&] {
            for (int burst = next++; burst < bursts && !failed; burst = next++) {
                if (!writeBurst(scenes, burst, photos, outDir, parser.isSet(preview), jpegQuality))
                    failed = true;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    if (failed)
        return 1;
    qint64 bytes = 0;
    for (const QFileInfo& file : outDir.entryInfoList({QStringLiteral("IMG_*.jpg")}, QDir::Files))
        bytes += file.size();
    std::printf("wrote %d photos of %dx%d (%s) in %s: %.0f MB, %.1f s\n", photos, KVBench::kCameraSize.width(),
                KVBench::kCameraSize.height(), parser.isSet(preview) ? "1800x1200 previews" : "160x120 thumbnails",
                qPrintable(outDir.path()), bytes / 1e6, timer.elapsed() / 1000.0);
    return 0;
}
