// Auto-develop benchmark: time per photo of the classical auto tone and colour, auto level and
// auto crop providers (with the level rotation the crop needs) on renditions of 1024 pixels on
// their long side, as Lightroom exports them for Kavora.
//  - one thread: each step alone and all of them, per photo (OpenCV held to one thread too);
//  - all cores: a batch of photos through one job per model with the processor count as thread
//    count, as Sync Selected and the crop and level computation run them.
// The baseline, measured in the same run, is decoding the rendition's JPEG file, which every
// photo costs before any analysis; the ratios say how many decodes each step is worth.
// Photographs come from the test images ($KV_TEST_IMAGES or build/test-images); without them,
// generated scenes are used. Prints times and ratios; never fails on a time. --quick: fewer
// rounds. --help lists the options.

#include "../Tests/Support/KVImageTestSupport.h"
#include "../Tests/Support/KVTestImages.h"
#include "KVBenchCommandLine.h"
#include "KVBenchLog.h"

#include "HXCore/HXImage.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLAutoCrop.h"
#include "HXQtCore/Inference/HXCoreMLAutoDevelop.h"
#include "HXQtCore/Inference/HXCoreMLAutoLevel.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kRenditionSize = 1024;

struct Photo {
    QString name;
    QImage image;        // the rendition
    QByteArray jpeg;     // its file
};

QImage rendition(const QImage& inImage)
{
    return inImage.scaled(kRenditionSize, kRenditionSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// A scene of gradients, shapes and straight edges, slightly turned, for runs without photographs.
QImage generatedScene(std::mt19937& ioRandom)
{
    QImage image(1536, 1024, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 1024);
    sky.setColorAt(0, QColor(int(ioRandom() % 256), int(ioRandom() % 256), 255));
    sky.setColorAt(1, QColor(40, int(ioRandom() % 200), 30));
    painter.fillRect(image.rect(), sky);
    painter.translate(768, 512);
    painter.rotate(double(ioRandom() % 600) / 100.0 - 3.0);
    painter.translate(-768, -512);
    for (int i = 0; i < 30; ++i) {
        painter.setBrush(QColor(int(ioRandom() % 256), int(ioRandom() % 256), int(ioRandom() % 256)));
        painter.drawRect(int(ioRandom() % 1400), int(ioRandom() % 900), 40 + int(ioRandom() % 200), 40 + int(ioRandom() % 300));
    }
    return image;
}

std::vector<Photo> loadPhotos(bool* outGenerated)
{
    std::vector<Photo> photos;
    for (const char* name : {"building.jpg", "fruits.jpg", "baboon.jpg", "aloeL.jpg", "rubberwhale1.png", "left01.jpg",
                             "elephants-1920x1080.jpg", "wood-2560x1920.jpg", "ladybird-2560x1600.jpg"}) {
        const QImage image = KVTest::testImage(QString::fromLatin1(name));
        if (!image.isNull())
            photos.push_back({QString::fromLatin1(name), rendition(image), {}});
    }
    *outGenerated = photos.empty();
    std::mt19937 random(20240611);
    if (photos.empty()) {
        for (int n = 0; n < 6; ++n)
            photos.push_back({QStringLiteral("scene-%1").arg(n), rendition(generatedScene(random)), {}});
    }
    for (Photo& photo : photos) {
        QBuffer buffer(&photo.jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.image.save(&buffer, "JPEG", 90);
    }
    return photos;
}

// Milliseconds per call: the median of inRounds rounds over all photos.
double msPerPhoto(const std::vector<Photo>& inPhotos, int inRounds, const std::function<void(const Photo&)>& inStep)
{
    std::vector<double> rounds;
    for (int r = 0; r < inRounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        for (const Photo& photo : inPhotos)
            inStep(photo);
        rounds.push_back(double(timer.nsecsElapsed()) / 1e6 / double(inPhotos.size()));
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

HXImageRef pixelsOf(const QImage& inImage)
{
    return HXImageCreateWithQImage(inImage);
}


float tone(const QImage& inImage)
{
    HXRef<HXCoreMLAutoDevelop> provider = HXRef<HXCoreMLAutoDevelop>::make();
    HXImageRef pixels = pixelsOf(inImage);
    provider->setInputImage(pixels);
    HXImageRelease(pixels);
    provider->setTemperature(5000.0f);
    provider->evaluate(HXCoreMLModelInfo(), nullptr);
    return provider->exposure();
}

HXRectF crop(const QImage& inImage, float inAngle)
{
    const QImage rotated = inAngle == 0.0f ? inImage : KVTest::turnedImage(inImage, inAngle);
    return HXCoreMLAutoCrop::cropRect(rotated, inAngle, HXSizeToHXSizeF(inImage.size()), HXRational{4, 5}, 0.25f);
}

// One job per model over the whole batch, on inThreads threads (the crop step's rotations on
// as many threads, as the computation's render loop would with its own pool).
double batchMsPerPhoto(const std::vector<Photo>& inPhotos, int inCopies, int inThreads, int inRounds)
{
    // One thread means OpenCV's own loops too; across cores OpenCV keeps its default.
    cv::setNumThreads(inThreads <= 1 ? 1 : -1);
    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    CFStringRef levelModel = nullptr, cropModel = nullptr, toneModel = nullptr;
    int version = 0;
    service->latestModelInfoForProblem(kHXCoreMLProblemAutoLevel, &version, &levelModel);
    service->latestModelInfoForProblem(kHXCoreMLProblemAutoCrop, &version, &cropModel);
    service->latestModelInfoForProblem(kHXCoreMLProblemAutoDevelop, &version, &toneModel);
    std::vector<const Photo*> batch;
    for (int c = 0; c < inCopies; ++c)
        for (const Photo& photo : inPhotos)
            batch.push_back(&photo);
    std::vector<double> rounds;
    for (int r = 0; r < inRounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        // Tone: one provider per photo; on one thread run in turn, else queued on the service's
        // threads.
        std::atomic<int> pending{int(batch.size())};
        for (const Photo* photo : batch) {
            HXRef<HXCoreMLAutoDevelop> provider = HXRef<HXCoreMLAutoDevelop>::make();
            HXImageRef pixels = pixelsOf(photo->image);
            provider->setInputImage(pixels);
            HXImageRelease(pixels);
            HXRef<HXCoreMLInferenceJob> job = HXRef<HXCoreMLInferenceJob>::make();
            job->setModelID(toneModel);
            job->setProvider(provider.get());
            if (inThreads <= 1) {
                service->scheduleJobSync(job.get());
                --pending;
                continue;
            }
            job->setDoneCallback([&pending](int, IHXCoreMLFeatureProvider*) { --pending; });
            service->scheduleJob(job.get());
        }
        while (pending.load() > 0)
            std::this_thread::yield();
        // Level, then crop on the turned images.
        HXRef<HXCoreMLAutoLevel> level = HXRef<HXCoreMLAutoLevel>::make();
        for (const Photo* photo : batch) {
            HXImageRef pixels = pixelsOf(photo->image);
            level->addImage(pixels, nullptr);
            HXImageRelease(pixels);
        }
        HXRef<HXCoreMLInferenceJob> levelJob = HXRef<HXCoreMLInferenceJob>::make();
        levelJob->setModelID(levelModel);
        levelJob->setProvider(level.get());
        levelJob->mThreadCount = inThreads;
        service->scheduleJobSync(levelJob.get());
        std::vector<QImage> rotated(batch.size());
        std::atomic<size_t> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < inThreads; ++t)
            workers.emplace_back([&] {
                for (size_t i = next++; i < batch.size(); i = next++) {
                    const float angle = level->angleForImage(int(i));
                    rotated[i] = angle == 0.0f ? batch[i]->image : KVTest::turnedImage(batch[i]->image, angle);
                }
            });
        for (std::thread& w : workers)
            w.join();
        HXRef<HXCoreMLAutoCrop> cropper = HXRef<HXCoreMLAutoCrop>::make();
        for (size_t i = 0; i < batch.size(); ++i) {
            HXImageRef pixels = pixelsOf(rotated[i]);
            cropper->addImage(pixels, nullptr, level->angleForImage(int(i)), HXSizeToHXSizeF(batch[i]->image.size()),
                              HXRational{4, 5}, 0.25f);
            HXImageRelease(pixels);
        }
        HXRef<HXCoreMLInferenceJob> cropJob = HXRef<HXCoreMLInferenceJob>::make();
        cropJob->setModelID(cropModel);
        cropJob->setProvider(cropper.get());
        cropJob->mThreadCount = inThreads;
        service->scheduleJobSync(cropJob.get());
        rounds.push_back(double(timer.nsecsElapsed()) / 1e6 / double(batch.size()));
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool quick = false;
    const int ended = KVBench::parseQuickOnly(app.arguments(), "AutoDevelopBench", QStringLiteral(
        "Times the auto tone and colour, auto level and auto crop providers per photo on one thread and\n"
        "in batches on all cores, against decoding the rendition's JPEG in the same run."),
        QStringLiteral("Fewer rounds and smaller batches."), &quick);
    if (ended >= 0)
        return ended;
    KVBench::silenceLog();
    const int rounds = quick ? 3 : 9;

    bool generated = false;
    const std::vector<Photo> photos = loadPhotos(&generated);
    std::printf("AutoDevelopBench: %zu %s, renditions of %d px on the long side (e.g. %dx%d)\n", photos.size(),
                generated ? "generated scenes (no test images found)" : "photographs", kRenditionSize,
                photos.front().image.width(), photos.front().image.height());

    // One thread, OpenCV included.
    cv::setNumThreads(1);
    std::vector<float> angles;
    for (const Photo& photo : photos)
        angles.push_back(HXCoreMLAutoLevel::levelAngle(photo.image));
    const double decode = msPerPhoto(photos, rounds, [](const Photo& inPhoto) {
        QImage image;
        image.loadFromData(inPhoto.jpeg, "JPEG");
    });
    const double toneMs = msPerPhoto(photos, rounds, [](const Photo& inPhoto) { tone(inPhoto.image); });
    const double levelMs = msPerPhoto(photos, rounds, [](const Photo& inPhoto) { HXCoreMLAutoLevel::levelAngle(inPhoto.image); });
    size_t index = 0;
    const double cropMs = msPerPhoto(photos, rounds, [&](const Photo& inPhoto) {
        crop(inPhoto.image, angles[index++ % angles.size()]);
    });
    const double allMs = msPerPhoto(photos, rounds, [](const Photo& inPhoto) {
        tone(inPhoto.image);
        crop(inPhoto.image, HXCoreMLAutoLevel::levelAngle(inPhoto.image));
    });
    std::printf("\none thread, ms per photo (ratio to decoding the rendition's JPEG, %.2f ms):\n", decode);
    std::printf("  auto tone and colour   %7.2f  (%.2fx)\n", toneMs, toneMs / decode);
    std::printf("  auto level             %7.2f  (%.2fx)\n", levelMs, levelMs / decode);
    std::printf("  rotation + auto crop   %7.2f  (%.2fx)\n", cropMs, cropMs / decode);
    std::printf("  all three              %7.2f  (%.2fx)   target: under 20 ms\n", allMs, allMs / decode);

    // Batches through the service.
    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    if (service->startup(HXProductGetProduct(kHXProductKavora, 0)) != kHXStatusOK) {
        std::printf("the inference service did not start\n");
        return 1;
    }
    const int processors = HXProcessGetNumProcessors();
    const int copies = quick ? 4 : 16;
    const double batchOne = batchMsPerPhoto(photos, copies, 1, quick ? 1 : 3);
    const double batchAll = batchMsPerPhoto(photos, copies, processors, quick ? 1 : 3);
    std::printf("\nbatches of %zu photos through the service, all three, ms per photo:\n", photos.size() * size_t(copies));
    std::printf("  jobs on 1 thread       %7.2f\n", batchOne);
    std::printf("  jobs on %2d threads     %7.2f  (%.2fx faster)\n", processors, batchAll, batchOne / batchAll);
    service->shutdown();
    return 0;
}
