// Auto level and white balance on the real photographs of the test pool (Tests/Support/
// KVPhotoPool.h), per photo and summed up per half: the calibration half, on which the methods'
// constants were chosen, the report half, which says how well they hold on photos they were not
// tuned on, and the fresh half, which no one looked at the methods' results on while tuning.
//  - Level: the angle found on a rendition of the photo (at most 1024 pixels on its long side, as
//    the host exports it) and on copies turned by -5, -2, +2 and +5 degrees through the same
//    rotation filter that the crop and level computation renders with (the copies keep the central
//    80 %, so no corner of the canvas shows); the error is against the photo's own level (0 for a level photo,
//    the turn undone for a turned copy; a photo without level lines should stay at 0 however it
//    is turned). A turned copy left at 0 keeps its whole turn as its error; the summary also says
//    how many were, and the largest error of the copies that read an angle. A photo whose own
//    level is unsure counts in none of those figures; its turned copies are judged against the
//    original's reading less the turn instead.
//  - White balance: the suggestion for the rendition and for copies given a warm, cool, green and
//    magenta cast, with the as-shot white balance of a raw file; a cast should move the suggestion
//    (from the uncast photo's) the way that undoes it, every suggestion should be light that
//    exists, and a photo whose strong colours are the scene's own should stay near as shot.
// Photographs come from $KV_TEST_IMAGES or build/test-images (scripts/fetch-test-images.sh);
// absent ones are listed and left out. Prints the tables; never fails on a figure.

#include "../Tests/Support/KVImageTestSupport.h"
#include "../Tests/Support/KVPhotoPool.h"
#include "../Tests/Support/KVTestImages.h"
#include "KVBenchCommandLine.h"
#include "KVBenchLog.h"

#include "HXCore/HXImage.h"
#include "HXCore/HXLog.h"
#include "HXQtCore/Inference/HXCoreMLAutoDevelop.h"
#include "HXQtCore/Inference/HXCoreMLAutoLevel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr float kLevelTolerance = 0.5f;

struct Options {
    bool level = true;
    bool whiteBalance = true;
    bool calibration = true;
    bool report = true;
    bool fresh = true;
    QString photo;      // empty: all
    QStringList files;  // more photos, outside the pool's halves
};

int parseOptions(const QStringList& inArguments, Options* outOptions)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Auto level and white balance on the photo pool, per photo and per half (calibration, report)."));
    const QCommandLineOption help = KVBench::helpOption();
    const QCommandLineOption only(QStringLiteral("only"), QStringLiteral("Only one part: level or wb."),
                                  QStringLiteral("part"));
    const QCommandLineOption half(QStringLiteral("half"),
                                  QStringLiteral("Only one half of the pool: calibration, report or fresh."),
                                  QStringLiteral("half"));
    const QCommandLineOption photo(QStringLiteral("photo"), QStringLiteral("Only the photo of this file name."),
                                   QStringLiteral("name"));
    const QCommandLineOption file(QStringLiteral("file"),
                                  QStringLiteral("Also a photo outside the pool (may be repeated), read as level and of "
                                                 "ordinary colours, in no half's figures."),
                                  QStringLiteral("path"));
    parser.addOption(help);
    parser.addOption(file);
    parser.addOption(only);
    parser.addOption(half);
    parser.addOption(photo);
    const int ended = KVBench::parseCommandLine(parser, help, inArguments, "AutoDevelopReport");
    if (ended >= 0)
        return ended;
    if (parser.isSet(only)) {
        const QString part = parser.value(only);
        if (part != QLatin1String("level") && part != QLatin1String("wb"))
            return KVBench::usageError("AutoDevelopReport", QStringLiteral("--only takes level or wb, not '%1'").arg(part));
        outOptions->level = part == QLatin1String("level");
        outOptions->whiteBalance = !outOptions->level;
    }
    if (parser.isSet(half)) {
        const QString which = parser.value(half);
        if (which != QLatin1String("calibration") && which != QLatin1String("report") && which != QLatin1String("fresh"))
            return KVBench::usageError("AutoDevelopReport",
                                       QStringLiteral("--half takes calibration, report or fresh, not '%1'").arg(which));
        outOptions->calibration = which == QLatin1String("calibration");
        outOptions->report = which == QLatin1String("report");
        outOptions->fresh = which == QLatin1String("fresh");
    }
    outOptions->photo = parser.value(photo);
    outOptions->files = parser.values(file);
    for (const QString& path : outOptions->files)
        if (QImage(path).isNull())
            return KVBench::usageError("AutoDevelopReport", QStringLiteral("'%1' is no readable image").arg(path));
    return -1;
}

const char* halfName(KVTest::PoolHalf inHalf)
{
    switch (inHalf) {
    case KVTest::PoolHalf::Calibration: return "calibration";
    case KVTest::PoolHalf::Report: return "report";
    case KVTest::PoolHalf::Fresh: return "fresh";
    }
    return "?";
}

const char* levelName(KVTest::PoolLevel inLevel)
{
    switch (inLevel) {
    case KVTest::PoolLevel::Level: return "level";
    case KVTest::PoolLevel::Tilted: return "tilted";
    case KVTest::PoolLevel::NoLines: return "no lines";
    case KVTest::PoolLevel::Unsure: return "unsure";
    }
    return "?";
}

const char* colourName(KVTest::PoolColour inColour)
{
    switch (inColour) {
    case KVTest::PoolColour::Grey: return "grey";
    case KVTest::PoolColour::Ordinary: return "ordinary";
    case KVTest::PoolColour::SceneColour: return "scene colour";
    }
    return "?";
}

double median(std::vector<double> inValues)
{
    if (inValues.empty())
        return 0.0;
    std::sort(inValues.begin(), inValues.end());
    const size_t n = inValues.size();
    return n % 2 ? inValues[n / 2] : 0.5 * (inValues[n / 2 - 1] + inValues[n / 2]);
}

struct Count {
    int hits = 0;
    int total = 0;
    void add(bool inHit)
    {
        hits += inHit ? 1 : 0;
        ++total;
    }
};

void printCount(const char* inWhat, const Count& inCount)
{
    std::printf("    %-58s %3d of %3d (%.0f %%)\n", inWhat, inCount.hits, inCount.total,
                inCount.total ? 100.0 * inCount.hits / inCount.total : 0.0);
}

// --- Level -------------------------------------------------------------------------------------

struct LevelSummary {
    Count levelOriginals;        // level or tilted photos, original within tolerance of its own level
    Count noLinesReadings;       // photos without lines, original and turned, within tolerance of 0
    double noLinesWorst = 0.0;
    std::vector<double> turnedErrors;   // photos with lines, turned copies
    // Of those, the copies left at 0 (the method unsure: the photo stays as tilted as it was) and
    // the largest error of the copies that read an angle (the method sure, and how far off).
    Count turnedLeftAtZero;
    double turnedReadWorst = 0.0;
    // Photos whose own level is unsure, judged without it: a turned copy should read the
    // original's reading less the turn (where both read an angle), or stay at 0.
    Count unsureAgreeing;         // turned copies within tolerance of the original's reading less the turn
    Count unsureLeftAtZero;       // turned copies read 0
    double unsureWorst = 0.0;     // largest disagreement of a turned copy that read an angle
};

void levelPhoto(const KVTest::PoolPhoto& inPhoto, const QImage& inRendition, LevelSummary* ioSummary)
{
    const bool withLines = inPhoto.level != KVTest::PoolLevel::NoLines;
    // A photo whose own level cannot be told is shown, not counted.
    const bool counted = inPhoto.level != KVTest::PoolLevel::Unsure;
    auto count = [&](float inFound, float inError, bool inTurned) {
        if (!counted)
            return;
        if (!withLines) {
            ioSummary->noLinesReadings.add(std::abs(inFound) <= kLevelTolerance);
            ioSummary->noLinesWorst = std::max(ioSummary->noLinesWorst, double(std::abs(inFound)));
        } else if (inTurned) {
            ioSummary->turnedErrors.push_back(std::abs(inError));
            ioSummary->turnedLeftAtZero.add(inFound == 0.0f);
            if (inFound != 0.0f)
                ioSummary->turnedReadWorst = std::max(ioSummary->turnedReadWorst, double(std::abs(inError)));
        } else {
            ioSummary->levelOriginals.add(std::abs(inError) <= kLevelTolerance);
        }
    };
    const float original = HXCoreMLAutoLevel::levelAngle(inRendition);
    const float originalError = original - (withLines ? inPhoto.ownLevel : 0.0f);
    std::printf("  %-34s %-8s %6.2f | %6.2f %6.2f", inPhoto.name, levelName(inPhoto.level), inPhoto.ownLevel, original,
                originalError);
    count(original, originalError, false);
    for (float turn : KVTest::kPoolTurns) {
        const float found = HXCoreMLAutoLevel::levelAngle(KVTest::turnedCentre(inRendition, turn));
        // Turning the photo by the turn asks for the turn back on top of its own level; a photo
        // without level lines gives no reason to turn it at all.
        const float error = found - (withLines ? inPhoto.ownLevel - turn : 0.0f);
        std::printf(" | %6.2f %6.2f", found, error);
        count(found, error, true);
        if (!counted) {
            ioSummary->unsureLeftAtZero.add(found == 0.0f);
            if (found != 0.0f && original != 0.0f) {
                const float disagreement = std::abs(found - (original - turn));
                ioSummary->unsureAgreeing.add(disagreement <= kLevelTolerance);
                ioSummary->unsureWorst = std::max(ioSummary->unsureWorst, double(disagreement));
            }
        }
    }
    std::printf("\n");
}

void printLevelSummary(const char* inHalf, const LevelSummary& inSummary)
{
    std::printf("  %s half:\n", inHalf);
    printCount("level photos, original within 0.5 deg of its own level", inSummary.levelOriginals);
    printCount("photos without level lines, readings within 0.5 deg of 0", inSummary.noLinesReadings);
    std::printf("    %-58s %6.2f deg\n", "photos without level lines, largest reading", inSummary.noLinesWorst);
    Count within;
    for (double e : inSummary.turnedErrors)
        within.add(e <= kLevelTolerance);
    std::printf("    %-58s %6.2f deg\n", "turned photos with lines, median error", median(inSummary.turnedErrors));
    printCount("turned photos with lines, within 0.5 deg", within);
    const double worst = inSummary.turnedErrors.empty()
                             ? 0.0
                             : *std::max_element(inSummary.turnedErrors.begin(), inSummary.turnedErrors.end());
    std::printf("    %-58s %6.2f deg\n", "turned photos with lines, largest error", worst);
    printCount("turned photos with lines, left at 0", inSummary.turnedLeftAtZero);
    std::printf("    %-58s %6.2f deg\n", "turned photos with lines, largest error of a reading", inSummary.turnedReadWorst);
    if (inSummary.unsureLeftAtZero.total > 0) {
        printCount("unsure photos, turned copies left at 0", inSummary.unsureLeftAtZero);
        printCount("unsure photos, turned within 0.5 deg of original - turn", inSummary.unsureAgreeing);
        std::printf("    %-58s %6.2f deg\n", "unsure photos, turned copies' largest disagreement", inSummary.unsureWorst);
    }
}

// --- White balance -----------------------------------------------------------------------------

struct Suggestion {
    float kelvin = 0.0f;
    float tint = 0.0f;
};

Suggestion whiteBalance(const QImage& inImage)
{
    HXRef<HXCoreMLAutoDevelop> provider = HXRef<HXCoreMLAutoDevelop>::make();
    HXImageRef pixels = HXImageCreateWithQImage(inImage);
    provider->setInputImage(pixels);
    HXImageRelease(pixels);
    provider->setTemperature(KVTest::kPoolAsShotKelvin);
    provider->setTint(KVTest::kPoolAsShotTint);
    if (provider->evaluate(HXCoreMLModelInfo(), nullptr) != 0)
        return {};
    return {provider->temperature(), provider->tint()};
}

struct WhiteBalanceSummary {
    Count rightWay;
    Count plausible;
    Count sceneNearAsShot;
};

void whiteBalancePhoto(const KVTest::PoolPhoto& inPhoto, const QImage& inRendition, WhiteBalanceSummary* ioSummary)
{
    const Suggestion original = whiteBalance(inRendition);
    const bool originalPlausible = KVTest::plausibleLight(original.kelvin, original.tint);
    ioSummary->plausible.add(originalPlausible);
    const bool near = KVTest::nearAsShot(original.kelvin, original.tint);
    if (inPhoto.colour == KVTest::PoolColour::SceneColour)
        ioSummary->sceneNearAsShot.add(near);
    std::printf("  %-34s %-12s %6.0f %4.0f %-4s", inPhoto.name, colourName(inPhoto.colour), original.kelvin,
                original.tint, !originalPlausible ? "out" : near ? "near" : "");
    for (const KVTest::PoolCast& cast : KVTest::kPoolCasts) {
        const Suggestion s = whiteBalance(KVTest::relit(inRendition, cast.red, cast.green, cast.blue));
        const bool right = KVTest::movedRightWay(cast, original.kelvin, original.tint, s.kelvin, s.tint);
        const bool plausible = KVTest::plausibleLight(s.kelvin, s.tint);
        ioSummary->rightWay.add(right);
        ioSummary->plausible.add(plausible);
        std::printf(" | %6.0f %4.0f %-5s", s.kelvin, s.tint, !plausible ? "out" : right ? "ok" : "WRONG");
    }
    std::printf("\n");
}

void printWhiteBalanceSummary(const char* inHalf, const WhiteBalanceSummary& inSummary)
{
    std::printf("  %s half:\n", inHalf);
    printCount("cast copies moved the way that undoes the cast", inSummary.rightWay);
    printCount("suggestions within 2500..12000 K and tint -40..40", inSummary.plausible);
    printCount("scene-colour photos near as shot (uncast)", inSummary.sceneNearAsShot);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    const int exitCode = parseOptions(app.arguments(), &options);
    if (exitCode >= 0)
        return exitCode;
    const auto sink = KVBench::silenceLog();

    QStringList absent;
    const std::vector<KVTest::PoolRendition> photos = KVTest::poolRenditions(
        [&options](const KVTest::PoolPhoto& inPhoto) {
            const bool inHalf = inPhoto.half == KVTest::PoolHalf::Calibration ? options.calibration
                                : inPhoto.half == KVTest::PoolHalf::Report    ? options.report
                                                                              : options.fresh;
            return inHalf && (options.photo.isEmpty() || options.photo == QLatin1String(inPhoto.name));
        },
        &absent);
    std::printf("AutoDevelopReport: %zu photos from %s\n", photos.size(), qPrintable(KVTest::imagesDir()));
    if (!absent.isEmpty())
        std::printf("absent (left out): %s\n", qPrintable(absent.join(QLatin1Char(' '))));

    for (KVTest::PoolHalf half : {KVTest::PoolHalf::Calibration, KVTest::PoolHalf::Report, KVTest::PoolHalf::Fresh}) {
        if (!std::any_of(photos.begin(), photos.end(), [half](const KVTest::PoolRendition& l) { return l.photo->half == half; }))
            continue;
        std::printf("\n=== %s half ===\n", halfName(half));
        if (options.level) {
            std::printf("\nLevel, degrees (positive turns clockwise); each cell: angle found, error\n");
            std::printf("  %-34s %-8s %6s | %-13s", "photo", "kind", "own", "original");
            for (float turn : KVTest::kPoolTurns)
                std::printf(" | turned %+4.0f  ", turn);
            std::printf("\n");
            LevelSummary summary;
            for (const KVTest::PoolRendition& l : photos)
                if (l.photo->half == half)
                    levelPhoto(*l.photo, l.rendition, &summary);
            printLevelSummary(halfName(half), summary);
        }
        if (options.whiteBalance) {
            std::printf("\nWhite balance, as shot %.0f K tint %.0f; each cell: kelvin, tint, judgement\n",
                        double(KVTest::kPoolAsShotKelvin), double(KVTest::kPoolAsShotTint));
            std::printf("  %-34s %-12s %-16s", "photo", "colours", "uncast");
            for (const KVTest::PoolCast& cast : KVTest::kPoolCasts)
                std::printf(" | %-16s", cast.name);
            std::printf("\n");
            WhiteBalanceSummary summary;
            for (const KVTest::PoolRendition& l : photos)
                if (l.photo->half == half && l.photo->colour != KVTest::PoolColour::Grey)
                    whiteBalancePhoto(*l.photo, l.rendition, &summary);
            printWhiteBalanceSummary(halfName(half), summary);
        }
    }
    if (!options.files.isEmpty()) {
        std::printf("\n=== photos outside the pool (level, ordinary colours; in no figures) ===\n");
        std::vector<QByteArray> names;
        for (const QString& path : options.files)
            names.push_back(QFileInfo(path).fileName().toLocal8Bit());
        LevelSummary levelSummary;
        WhiteBalanceSummary whiteBalanceSummary;
        for (size_t i = 0; i < names.size(); ++i) {
            const KVTest::PoolPhoto extra{names[i].constData(), KVTest::PoolHalf::Report, KVTest::PoolLevel::Level, 0.0f,
                                          KVTest::PoolColour::Ordinary, ""};
            const QImage image = KVTest::hostRendition(QImage(options.files[int(i)]));
            if (options.level)
                levelPhoto(extra, image, &levelSummary);
            if (options.whiteBalance)
                whiteBalancePhoto(extra, image, &whiteBalanceSummary);
        }
    }
    HXLogRemoveSink(sink);
    return 0;
}
