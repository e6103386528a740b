// Culling analysis benchmark: the stages of the blurry and closed-eyes analysis per photo, each
// against a plain baseline timed in the same run, and the whole job on all cores against the
// same job on one core.
//  - photos: generated 24-megapixel JPEGs (6000 x 4000, a real photograph enlarged with a face
//    in it), with and without an embedded 1800 x 1200 preview, and the real photographs of the
//    test-image cache (scripts/fetch-test-images.sh);
//  - stages, one thread: pixels at the job's 1200-pixel size (KVPixelLoader: the embedded
//    preview, else Lightroom's export, here the stand-in host's) against cv::imread at full size;
//    blur (KVCullUtils::blurClass on those pixels) against a plain Laplacian variance of the
//    full-size image; faces with eye state (the face pipeline at its working size) against the
//    same detector on the full-size image;
//  - the job: KVCullJobAnalyze2 over a folder of the generated photos with previews, in a child
//    process bound to all processors and in one bound to one, through the stand-in host, with
//    the cores it kept busy (its CPU time over its wall time, from getrusage) and the speed-up
//    (the one-core run's CPU time per photo over the all-core time per photo).
// Prints milliseconds per photo and the ratios; never fails on a time. --quick uses few photos.

#include "Common/App/Cull/KVCullJobAnalyze2.h"
#include "Common/App/Cull/KVCullUtils.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/Support/KVDatabase.h"
#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVPixelLoader.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLFaceDetectionPipeline.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"
#include "HXQtCore/Jobs/HXBackgroundTaskContext.h"

#include "FakeLightroom.h"
#include "../Tests/Support/KVBlurPhotos.h"
#include "../Tests/Support/KVTestImages.h"
#include "KVBenchCommandLine.h"
#include "KVBenchLog.h"
#include "KVBenchHost.h"
#include "KVBenchPhotos.h"
#include "../Tests/Support/KVExifTestSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sched.h>
#include <sys/resource.h>

#include <cstdio>
#include <functional>

namespace {

struct Options {
    bool quick = false;
    QString images;
    int jobPhotos = 0;       // the all-core job's photos (0: the default of the mode)
    // Child mode: run only the job over this catalog folder, bound to this many processors.
    QString jobChild;
    int cpus = 0;
};

// Seconds this process's live threads have spent ready to run but waiting for a processor (the
// kernel's schedstat): on a machine shared with other work, the cores the job asked for and did
// not get.
double readyWaitSeconds()
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (file.open(QIODevice::ReadOnly))
            total += QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 1, 1).toDouble() / 1e9;
    }
    return total;
}

// CPU seconds this process has used, all its threads together.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& inTime) { return double(inTime.tv_sec) + inTime.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A camera-size photo: a real photograph enlarged to 6000 x 4000 with the astronaut's portrait
// placed large enough for its face to be judged at the job's size, shifted a little per photo.
cv::Mat generatedScene(const QString& inImages, int inIndex)
{
    cv::Mat scene = cv::imread(QDir(inImages).filePath("elephants-5640x3172.jpg").toStdString());
    if (scene.empty())
        scene = cv::Mat(KVBench::kCameraSize.height(), KVBench::kCameraSize.width(), CV_8UC3, cv::Scalar(90, 120, 150));
    cv::resize(scene, scene, cv::Size(KVBench::kCameraSize.width(), KVBench::kCameraSize.height()), 0, 0, cv::INTER_LINEAR);
    const cv::Mat portrait = cv::imread(QDir(inImages).filePath("astronaut.png").toStdString());
    if (!portrait.empty()) {
        cv::Mat large;
        cv::resize(portrait, large, cv::Size(2600, 2600), 0, 0, cv::INTER_CUBIC);
        const int x = 1500 + (inIndex * 97) % 1500;
        large.copyTo(scene(cv::Rect(x, 700, large.cols, large.rows)));
    }
    cv::putText(scene, std::to_string(inIndex), cv::Point(200, 3600), cv::FONT_HERSHEY_SIMPLEX, 12, cv::Scalar(255, 255, 255), 20);
    return scene;
}

struct StageTimes {
    double pixels = 0, pixelsBase = 0, blur = 0, blurBase = 0, faces = 0, facesBase = 0;
    int photos = 0;
    int agreeingBlur = 0;    // photos whose blur verdict at 1200 px matches the full-size one
    int facesFound = 0, facesFoundBase = 0;
};

double msSince(const QElapsedTimer& inTimer)
{
    return inTimer.nsecsElapsed() / 1e6;
}

int detectOne(HXImageRef inImage, qint64 inBudget, int* ioCount)
{
    std::vector<std::vector<HXCoreMLFace>> faces;
    const int status = HXCoreMLFaceDetectionPipeline({inImage}, 1, nullptr, kHXCoreMLFaceFeatureBoxesAndEyeState, &faces,
                                                     inBudget);
    if (status == kHXStatusOK && !faces.empty())
        *ioCount += int(faces.front().size());
    return status;
}

// The three stages of one photo, ours and the baseline, on this thread.
void timePhoto(KVBench::Host& ioHost, const KVPhotosResult& inPhotos, const QString& inId, StageTimes* ioTimes)
{
    const KVPhotoInfo* photo = inPhotos.photoInfo(inId);
    QElapsedTimer timer;

    timer.start();
    const KVPixelLoaderResult pixels = KVTest::loadAsTheJobDoes(ioHost.link.get(), inPhotos, {inId});
    ioTimes->pixels += msSince(timer);
    timer.start();
    const cv::Mat full = cv::imread(photo->path.path().toStdString(), cv::IMREAD_COLOR);
    ioTimes->pixelsBase += msSince(timer);
    const auto loaded = pixels.images.constFind(inId);
    if (loaded == pixels.images.cend() || full.empty()) {
        std::printf("    %s: not loaded (status %d)\n", qPrintable(photo->path.fileName()), pixels.status);
        return;
    }
    HXImageRef image = loaded.value().image();

    timer.start();
    int blurClass = -1;
    KVCullUtils::blurClass(image, blurClass);
    ioTimes->blur += msSince(timer);
    timer.start();
    cv::Mat gray, grayFloat, laplacian;
    cv::cvtColor(full, gray, cv::COLOR_BGR2GRAY);
    gray.convertTo(grayFloat, CV_32F, 1.0 / 255.0);
    cv::Laplacian(grayFloat, laplacian, CV_32F);
    cv::Scalar mean, deviation;
    cv::meanStdDev(laplacian, mean, deviation);
    ioTimes->blurBase += msSince(timer);
    const int fullClass = KVCullUtils::blurClassOfScore(float(deviation[0] * deviation[0] * 65025.0));
    ioTimes->agreeingBlur += fullClass == blurClass ? 1 : 0;

    timer.start();
    detectOne(image, 0, &ioTimes->facesFound);
    ioTimes->faces += msSince(timer);
    HXImageRef fullImage = HXImageCreateWithQImage(KVBench::toQImage(full));
    timer.start();
    detectOne(fullImage, qint64(full.cols) * full.rows, &ioTimes->facesFoundBase);
    ioTimes->facesBase += msSince(timer);
    HXImageRelease(fullImage);
    ++ioTimes->photos;
}

void printStages(const char* inName, const StageTimes& inTimes)
{
    if (inTimes.photos == 0) {
        std::printf("  %s: no photo measured\n", inName);
        return;
    }
    const double n = inTimes.photos;
    const auto row = [&](const char* inStage, double inOurs, double inBase, const char* inBaseName) {
        std::printf("    %-7s %9.1f ms   %-28s %9.1f ms   ratio %6.2f\n", inStage, inOurs / n, inBaseName, inBase / n,
                    inBase / inOurs);
    };
    std::printf("  %s (%d photos), per photo, ours vs baseline (ratio = baseline / ours):\n", inName, inTimes.photos);
    row("pixels", inTimes.pixels, inTimes.pixelsBase, "cv::imread full size");
    row("blur", inTimes.blur, inTimes.blurBase, "Laplacian at full size");
    row("faces", inTimes.faces, inTimes.facesBase, "detector at full size");
    const double ours = inTimes.pixels + inTimes.blur + inTimes.faces;
    const double base = inTimes.pixelsBase + inTimes.blurBase + inTimes.facesBase;
    std::printf("    all     %9.1f ms   %-28s %9.1f ms   ratio %6.2f\n", ours / n, "", base / n, base / ours);
    std::printf("    blur verdict equal to the full-size one: %d of %d; faces found %d (full size %d)\n",
                inTimes.agreeingBlur, inTimes.photos, inTimes.facesFound, inTimes.facesFoundBase);
}

// What every run pays once (the landmark model, dlib's detector on each pipeline thread) is paid
// before the clocks start.
void warmUp()
{
    QImage small(320, 240, QImage::Format_RGB32);
    small.fill(Qt::gray);
    HXImageRef image = HXImageCreateWithQImage(small);
    const std::vector<HXImageRef> images(size_t(HXProcessGetNumProcessors()) * 2, image);
    std::vector<std::vector<HXCoreMLFace>> faces;
    HXCoreMLFaceDetectionPipeline(images, HXProcessGetNumProcessors(), nullptr, kHXCoreMLFaceFeatureBoxesAndEyeState, &faces);
    HXImageRelease(image);
}

void stageBenchmark(const QString& inCatalog, const QStringList& inFolders)
{
    KVBench::Host host;
    if (!host.start(inCatalog))
        return;
    warmUp();
    std::printf("\nStages, one thread:\n");
    for (const QString& folder : inFolders) {
        const HXRef<KVPhotosResult> photos = host.folder(QDir(inCatalog).filePath(folder));
        StageTimes times;
        for (const QString& id : photos->ids())
            timePhoto(host, *photos, id, &times);
        printStages(qPrintable(folder), times);
    }
}

// Child mode: the whole job over the folder, bound to inCpus processors (set before Qt made a
// thread, so every pool sizes itself by them). Prints "JOB photos seconds".
int runJobChild(const QString& inFolder, int inCpus)
{
    KVBench::Host host;
    if (!host.start(QFileInfo(inFolder).path()))
        return 1;
    QTemporaryDir data;
    HXRef<KVDatabase> database = HXRef<KVDatabase>::make();
    if (database->openDatabase(HXQtPath(data.filePath("Kavora.db"))) != kHXStatusOK)
        return 1;
    auto job = HXRef<KVCullJobAnalyze2>::make();
    job->mPluginAPI = host.link.get();
    job->mDatabase = database.get();
    job->mAnalysis.mPhotos = host.folder(inFolder);
    job->mLogTiming = qEnvironmentVariableIsSet("KV_BENCH_LOG");
    if (job->mLogTiming)
        HXLogSetEchoToStderr(true);
    job->taskContext = HXRef<HXBackgroundTaskContext>::make();
    warmUp();
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds();
    const double waitBefore = readyWaitSeconds();
    const int status = KVTest::runOnWorker([&] { return job->run(); });
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    const double waited = readyWaitSeconds() - waitBefore;
    std::printf("JOB %d %.3f %d %d %d %d %.3f %.3f\n", job->mAnalysis.mPhotos->count(), seconds, status,
                HXProcessGetNumProcessors(), int(job->mAnalysis.mBlurryPhotos.size()),
                int(job->mAnalysis.mEyesClosed.size()), cpu, std::max(0.0, waited));
    (void)inCpus;
    return status == kHXStatusOK ? 0 : 1;
}

struct JobRun {
    bool ok = false;
    int photos = 0;
    double seconds = 0;
    int threads = 0;
    int blurry = 0;
    int eyesClosed = 0;
    double cpuSeconds = 0;   // of the whole child process while the job ran
    double waitSeconds = 0;  // its threads' time ready to run without a processor
};

JobRun spawnJob(const QString& inFolder, int inCpus)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--job-child", inFolder, "--cpus", QString::number(inCpus)});
    JobRun run;
    if (!child.waitForFinished(-1))
        return run;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("JOB "))
            continue;
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 9)
            continue;
        run.photos = parts[1].toInt();
        run.seconds = parts[2].toDouble();
        run.ok = parts[3].toInt() == kHXStatusOK;
        run.threads = parts[4].toInt();
        run.blurry = parts[5].toInt();
        run.eyesClosed = parts[6].toInt();
        run.cpuSeconds = parts[7].toDouble();
        run.waitSeconds = parts[8].toDouble();
    }
    return run;
}

// The machine's load averages: other work on it slows the runs down.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

void jobBenchmark(const QString& inAllFolder, const QString& inOneFolder)
{
    const int cpus = HXProcessGetNumProcessors();
    std::printf("\nWhole blurry and closed-eyes job, generated 24-megapixel photos with previews (load average %s):\n",
                qPrintable(loadAverage()));
    const JobRun all = spawnJob(inAllFolder, cpus);
    const JobRun one = spawnJob(inOneFolder, 1);
    if (!all.ok || !one.ok || all.photos == 0 || one.photos == 0) {
        std::printf("  a job run failed (all cores: %s, one core: %s)\n", all.ok ? "ok" : "failed", one.ok ? "ok" : "failed");
        return;
    }
    const double allPer = all.seconds * 1000.0 / all.photos;
    const double onePer = one.seconds * 1000.0 / one.photos;
    // The one-core run's work is its CPU time: on a shared machine its one processor is not all
    // its own, and its wall time would make the speed-up look larger than the processors allow.
    const double oneCpuPer = one.cpuSeconds * 1000.0 / one.photos;
    std::printf("  %d cores: %d photos in %.2f s, %.1f ms per photo, %.1f of %d cores busy and %.1f more threads "
                "ready but waiting for a processor (%d blurry, %d with closed eyes)\n",
                all.threads, all.photos, all.seconds, allPer, all.cpuSeconds / all.seconds, all.threads,
                all.waitSeconds / all.seconds, all.blurry, all.eyesClosed);
    std::printf("  1 core:   %d photos in %.2f s, %.1f ms per photo, %.1f ms of CPU per photo (%.2f of its core)\n",
                one.photos, one.seconds, onePer, oneCpuPer, one.cpuSeconds / one.seconds);
    std::printf("  parallel speed-up %.2f on %d cores (one core's CPU time per photo over the %d cores' time per "
                "photo; %.2f by wall times); 1,000 such photos would take about %.0f s\n",
                oneCpuPer / allPer, all.threads, all.threads, onePer / allPer, allPer);
}

int parseOptions(const QStringList& inArguments, Options* outOptions)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the culling analysis per photo (pixels, blur, faces) against plain baselines and the\n"
        "blurry and closed-eyes job on all cores against one core, and prints the ratios."));
    const QCommandLineOption help = KVBench::helpOption();
    const QCommandLineOption quick(QStringLiteral("quick"), QStringLiteral("Few photos per stage and job."));
    const QCommandLineOption images = KVBench::imagesOption();
    const QCommandLineOption photos(QStringLiteral("job-photos"),
                                    QStringLiteral("Photos of the all-core job (default 120, 24 with --quick)."),
                                    QStringLiteral("n"));
    const QCommandLineOption child(QStringLiteral("job-child"), QStringLiteral("(internal) Runs one job."),
                                   QStringLiteral("folder"));
    const QCommandLineOption cpus(QStringLiteral("cpus"), QStringLiteral("(internal) Processors of the job."),
                                  QStringLiteral("n"));
    parser.addOptions({help, quick, images, photos, child, cpus});
    const auto fail = [](const QString& inMessage) { return KVBench::usageError("CullAnalysisBench", inMessage); };
    const int ended = KVBench::parseCommandLine(parser, help, inArguments, "CullAnalysisBench");
    if (ended >= 0)
        return ended;
    outOptions->quick = parser.isSet(quick);
    outOptions->images = parser.value(images);
    if (parser.isSet(photos) && !KVBench::wholeNumber(parser, photos, 1, &outOptions->jobPhotos))
        return fail(QStringLiteral("--job-photos needs a positive whole number"));
    outOptions->jobChild = parser.value(child);
    if (parser.isSet(cpus) && !KVBench::wholeNumber(parser, cpus, 1, &outOptions->cpus))
        return fail(QStringLiteral("--cpus needs a positive whole number"));
    return -1;
}

// Before any thread exists: binds the process to the first inCpus processors it may use.
void bindToProcessors(int inCpus)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < inCpus; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    sched_setaffinity(0, sizeof(chosen), &chosen);
}

} // namespace

int main(int argc, char** argv)
{
    // The child's binding must come before Qt starts a thread.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--cpus")
            bindToProcessors(std::max(1, std::atoi(argv[i + 1])));
    }
    // The process's set-up as Kavora makes it (the allocator's handling of large blocks).
    HXProcessInit();
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    KVBench::sandbox(root);
    QCoreApplication app(argc, argv);
    Options options;
    const int exitCode = parseOptions(app.arguments(), &options);
    if (exitCode >= 0)
        return exitCode;
    KVBench::silenceLog();
    gKVHostConfig.completeForProduct(kHXProductKavora);
    if (HXCoreMLInferenceService::sharedInstance()->startup(HXProductGetProduct(kHXProductKavora, 0)) != kHXStatusOK)
        return 1;
    if (!options.jobChild.isEmpty()) {
        const int code = runJobChild(options.jobChild, options.cpus);
        HXCoreMLInferenceService::sharedInstance()->shutdown();
        return code;
    }

    const bool quick = options.quick;
    const int stagePhotos = quick ? 2 : 5;
    const int jobPhotos = options.jobPhotos > 0 ? options.jobPhotos : (quick ? 24 : 120);
    const int onePhotos = std::min(jobPhotos, quick ? 12 : 30);
    std::printf("CullAnalysisBench: %d processors%s, load average %s; photographs from %s\n", HXProcessGetNumProcessors(),
                quick ? " (quick)" : "", qPrintable(loadAverage()), qPrintable(options.images));
    if (HXCoreMLFaceDetector::loadLandmarkModel() != kHXStatusOK)
        std::printf("  no landmark model at %s: faces are found without eye state\n",
                    qPrintable(HXCoreMLFaceDetector::landmarkModelPath()));

    // The catalog: the generated photos and the real ones.
    QTemporaryDir catalog;
    QElapsedTimer generation;
    generation.start();
    const QDir dir(catalog.path());
    for (const char* folder : {"WithPreview", "NoPreview", "Samples", "JobAll", "JobOne"})
        dir.mkpath(folder);
    const int generated = std::max(jobPhotos, stagePhotos);
    for (int i = 0; i < generated; ++i) {
        const cv::Mat scene = generatedScene(options.images, i);
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        bool ok = KVBench::writeCameraJpeg(dir.filePath("JobAll/" + name), scene, true);
        if (ok && i < onePhotos)
            ok = QFile::copy(dir.filePath("JobAll/" + name), dir.filePath("JobOne/" + name));
        if (ok && i < stagePhotos) {
            ok = QFile::copy(dir.filePath("JobAll/" + name), dir.filePath("WithPreview/" + name));
            ok = ok && KVBench::writeCameraJpeg(dir.filePath("NoPreview/" + name), scene, false);
        }
        if (!ok) {
            std::printf("could not write the generated photo %s\n", qPrintable(name));
            return 1;
        }
    }
    int samples = 0;
    for (const char* name : {"elephants-5640x3172.jpg", "elephants-3840x2160.jpg", "elephants-1920x1080.jpg",
                             "wood-2560x1920.jpg", "ladybird-2560x1600.jpg", "astronaut.png"}) {
        if (QFile::copy(QDir(options.images).filePath(name), dir.filePath(QStringLiteral("Samples/") + name)))
            ++samples;
    }
    std::printf("  generated %d photos of %dx%d in %.1f s; %d sample photographs\n", generated, KVBench::kCameraSize.width(),
                KVBench::kCameraSize.height(), generation.elapsed() / 1000.0, samples);

    QStringList folders = {"WithPreview", "NoPreview"};
    if (samples > 0)
        folders << "Samples";
    stageBenchmark(catalog.path(), folders);
    jobBenchmark(dir.filePath("JobAll"), dir.filePath("JobOne"));
    HXCoreMLInferenceService::sharedInstance()->shutdown();
    return 0;
}
