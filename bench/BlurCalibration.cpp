// Blur calibration and report: every photograph of the blur split (Tests/Support/KVBlurPhotos.h,
// which says how the split was made) with its copies, loaded as the blurry and closed-eyes job
// loads them (the pixel loader at 1200 pixels, embedded previews first, else the stand-in host's
// export) and measured by KVCullUtils::blurScore. Prints, per photo, the score and verdict at
// camera size (the file as it is) and at the small size (a copy 640 pixels long, or the photo
// itself when it is at most 900), of the copies blurred by a Gaussian of 2 and 3 pixels at full
// size and of the re-saves at JPEG quality 80, 85 and 95; then the rates of each half. The
// measure's constants were chosen on the calibration half: the report half's rates are the ones
// that tell. Not a test: it prints, it never fails on a figure.
//
//   BlurCalibration [--images DIR] [--half calibration|report|all] [--keep DIR]
//
// Runs the stand-in host in process, in a private HOME and XDG folders of its own.

#include "Common/App/Cull/KVCullUtils.h"
#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"

#include "../Tests/Support/KVBlurPhotos.h"
#include "../Tests/Support/KVTestImages.h"
#include "KVBenchCommandLine.h"
#include "KVBenchLog.h"
#include "KVBenchHost.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

using Measure = KVTest::BlurMeasure;
using Measures = std::map<QString, std::map<QString, Measure>>;

// Photo inName's measure in copy inCopy; an invalid one when it was not measured.
Measure measureOf(const Measures& inMeasures, const QString& inCopy, const QString& inName)
{
    const auto copy = inMeasures.find(inCopy);
    if (copy == inMeasures.end())
        return Measure();
    const auto found = copy->second.find(KVTest::blurCopyName(inCopy, inName));
    return found == copy->second.end() ? Measure() : found->second;
}

// Writes the photo's copies into inCatalog/COPY/; false when the photo cannot be read.
bool writeCopies(const QString& inSource, const QString& inCatalog)
{
    QImageReader reader(inSource);
    reader.setAutoTransform(true);
    const QImage photo = reader.read();
    return !photo.isNull() && KVTest::writeBlurCopies(inSource, photo, inCatalog, KVTest::blurCopies());
}

QString cell(const Measure& inMeasure)
{
    if (!inMeasure.valid())
        return QStringLiteral("%1").arg(QStringLiteral("-"), 9);
    const char mark = inMeasure.blurClass == KVCullUtils::kBlurClassBlurry ? 'B'
                      : inMeasure.blurClass == KVCullUtils::kBlurClassSoft ? 's' : '.';
    return QStringLiteral("%1 %2").arg(double(inMeasure.score), 7, 'f', 1).arg(QLatin1Char(mark));
}

// A count of how many of how many, with the names of the exceptions.
struct Tally {
    int good = 0;
    int all = 0;
    QStringList exceptions;
    void add(bool inGood, const QString& inName)
    {
        ++all;
        if (inGood)
            ++good;
        else
            exceptions.append(inName);
    }
    QString text() const
    {
        QString out = QStringLiteral("%1 of %2").arg(good).arg(all);
        if (!exceptions.isEmpty())
            out += QStringLiteral(" (not: %1)").arg(exceptions.join(QStringLiteral(", ")));
        return out;
    }
};

void printHalf(const char* inTitle, KVTest::BlurHalf inHalf, const Measures& inMeasures)
{
    Tally cameraSharp, smallSharp, sigma3, sigma2, resaves, blurred;
    for (const KVTest::BlurPhoto& photo : KVTest::blurPhotos()) {
        if (photo.half != inHalf)
            continue;
        const QString name = QString::fromLatin1(photo.name);
        const auto of = [&](const QString& inCopy) { return measureOf(inMeasures, inCopy, name); };
        const Measure camera = of(KVTest::kCameraCopy);
        if (!camera.valid())
            continue;
        if (photo.kind == KVTest::BlurKind::BlurredAsTaken) {
            blurred.add(camera.blurry(), name);
            continue;
        }
        cameraSharp.add(!camera.blurry(), name);
        const Measure small = of(KVTest::kSmallCopy);
        smallSharp.add(!(small.valid() ? small : camera).blurry(), name);
        sigma3.add(of(QStringLiteral("sigma3")).blurry(), name);
        sigma2.add(of(QStringLiteral("sigma2")).blurry(), name);
        for (int quality : KVTest::kResaveQualities) {
            const Measure resaved = of(QStringLiteral("q%1").arg(quality));
            resaves.add(resaved.valid() && resaved.blurry() == camera.blurry(), QStringLiteral("%1 q%2").arg(name).arg(quality));
        }
    }
    std::printf("\n%s:\n", inTitle);
    std::printf("  sharp photos not called blurry, at camera size: %s\n", qPrintable(cameraSharp.text()));
    std::printf("  sharp photos not called blurry, at the small size: %s\n", qPrintable(smallSharp.text()));
    std::printf("  copies blurred by a Gaussian of 3 pixels called blurry: %s\n", qPrintable(sigma3.text()));
    std::printf("  copies blurred by a Gaussian of 2 pixels called blurry: %s\n", qPrintable(sigma2.text()));
    std::printf("  re-saves at JPEG quality 80, 85, 95 with the photo's verdict: %s\n", qPrintable(resaves.text()));
    std::printf("  photos blurred as taken called blurry: %s\n", qPrintable(blurred.text()));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    KVBench::sandbox(root);
    QCoreApplication app(argc, argv);
    KVBench::silenceLog();
    // The link finds the host's ports file in the product's application-data folder.
    gKVHostConfig.completeForProduct(kHXProductKavora);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Blur measure on the calibration and report halves of the real photographs."));
    const QCommandLineOption help = KVBench::helpOption();
    const QCommandLineOption images(QStringLiteral("images"), QStringLiteral("The test-image cache (default: KV_TEST_IMAGES or build/test-images)."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption half(QStringLiteral("half"), QStringLiteral("calibration, report or all (default)."), QStringLiteral("HALF"),
                                  QStringLiteral("all"));
    const QCommandLineOption keep(QStringLiteral("keep"), QStringLiteral("Write the copies into DIR (an empty folder) and keep them."),
                                  QStringLiteral("DIR"));
    parser.addOptions({help, images, half, keep});
    const int exit = KVBench::parseCommandLine(parser, help, app.arguments(), "BlurCalibration");
    if (exit >= 0)
        return exit;
    const QString which = parser.value(half);
    if (which != QLatin1String("all") && which != QLatin1String("calibration") && which != QLatin1String("report"))
        return KVBench::usageError("BlurCalibration", QStringLiteral("--half is calibration, report or all, not '%1'").arg(which));
    const QString source = parser.isSet(images) ? parser.value(images) : KVTest::imagesDir();

    QTemporaryDir scratch;
    const QString catalog = parser.isSet(keep) ? parser.value(keep) : scratch.path();
    for (const QString& copy : KVTest::blurCopies())
        QDir().mkpath(QDir(catalog).filePath(copy));
    const auto wanted = [&](const KVTest::BlurPhoto& inPhoto) {
        return which == QLatin1String("all") || (which == QLatin1String("report")) == (inPhoto.half == KVTest::BlurHalf::Report);
    };
    int written = 0;
    for (const KVTest::BlurPhoto& photo : KVTest::blurPhotos()) {
        if (!wanted(photo))
            continue;
        const QString path = QDir(source).filePath(QString::fromLatin1(photo.name));
        if (!QFileInfo::exists(path)) {
            std::printf("%s: absent from %s (scripts/fetch-test-images.sh fetches it)\n", photo.name, qPrintable(source));
            continue;
        }
        if (!writeCopies(path, catalog)) {
            std::printf("%s: cannot be read or its copies written\n", photo.name);
            continue;
        }
        ++written;
    }
    if (written == 0) {
        std::printf("no photographs in %s\n", qPrintable(source));
        return 0;
    }

    KVBench::Host host;
    if (!host.start(catalog))
        return 1;
    Measures measures;
    for (const QString& copy : KVTest::blurCopies())
        measures[copy] = KVTest::measureBlurFolder(host.link.get(), *host.folder(QDir(catalog).filePath(copy))).byName;

    std::printf("Blur scores (8-bit units; B blurry under %d, s soft under %d, . sharp), pixels as the job loads them\n",
                30, 60);
    std::printf("%-34s %-4s %-10s %9s %9s %9s %9s %9s %9s %9s\n", "photo", "half", "loaded", "camera", "small", "sigma 2", "sigma 3",
                "q80", "q85", "q95");
    for (const KVTest::BlurPhoto& photo : KVTest::blurPhotos()) {
        if (!wanted(photo))
            continue;
        const QString name = QString::fromLatin1(photo.name);
        const auto of = [&](const QString& inCopy) { return measureOf(measures, inCopy, name); };
        const Measure camera = of(KVTest::kCameraCopy);
        if (!camera.valid())
            continue;
        QString line = QStringLiteral("%1 %2 %3").arg(name, -34)
                           .arg(photo.half == KVTest::BlurHalf::Report ? QStringLiteral("R") : QStringLiteral("C"), -4)
                           .arg(QStringLiteral("%1x%2").arg(camera.loaded.width()).arg(camera.loaded.height()), -10);
        const Measure small = of(KVTest::kSmallCopy);
        line += QLatin1Char(' ') + cell(camera);
        line += QLatin1Char(' ') + (small.valid() ? cell(small) : QStringLiteral("%1").arg(QStringLiteral("="), 9));
        for (const QString& copy : {QStringLiteral("sigma2"), QStringLiteral("sigma3"), QStringLiteral("q80"), QStringLiteral("q85"),
                                    QStringLiteral("q95")})
            line += QLatin1Char(' ') + cell(of(copy));
        if (photo.kind == KVTest::BlurKind::BlurredAsTaken)
            line += QStringLiteral("  blurred as taken");
        std::printf("%s\n", qPrintable(line));
    }
    if (which != QLatin1String("report"))
        printHalf("Calibration half (the measure's constants were chosen on it)", KVTest::BlurHalf::Calibration, measures);
    if (which != QLatin1String("calibration"))
        printHalf("Report half (not used to choose anything)", KVTest::BlurHalf::Report, measures);
    return 0;
}
