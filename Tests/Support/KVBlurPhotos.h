#pragma once

// The real photographs that the blur measure was chosen on and is checked on, split into a
// calibration half and a report half, the copies made of each (blurred, re-saved, made small)
// and their pixels loaded as the blurry and closed-eyes job loads them. Shared by the blur test
// and bench/BlurCalibration. Header only.
//
// The split, made before any score was looked at and never changed after: the photos of the
// test-image cache (scripts/fetch-test-images.sh) fall into four groups, and within each group,
// in name order, they go alternately to the calibration half and to the report half. Photos of
// one scene (a stereo pair, two frames of one video, one scene at three sizes) count as one
// entry and stay together, so that no scene is on both sides.
//  - camera size (1280 pixels wide or more), shallow depth of field or a small sharp subject;
//  - camera size, sharp throughout;
//  - small photos (under 1280 pixels wide; the skimage and opencv-doc images);
//  - blurred as taken (defocus, motion), the checks that a blurry photo is blurry.

#include "Common/App/Cull/KVCullJobAnalyze2.h"
#include "Common/App/Cull/KVCullUtils.h"
#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/Support/KVPixelLoader.h"

#include "KVWorkerLoop.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QStringList>

#include <opencv2/imgproc.hpp>

#include <map>
#include <vector>

namespace KVTest {

enum class BlurHalf { Calibration, Report };
enum class BlurKind { Sharp, BlurredAsTaken };

struct BlurPhoto {
    const char* name;
    BlurHalf half;
    BlurKind kind;
    const char* what;   // what the photo shows, as far as it matters to a blur measure
};

inline const std::vector<BlurPhoto>& blurPhotos()
{
    using H = BlurHalf;
    const BlurKind S = BlurKind::Sharp;
    const BlurKind B = BlurKind::BlurredAsTaken;
    static const std::vector<BlurPhoto> sPhotos = {
        // Camera size, shallow depth of field or a small sharp subject.
        {"ladybird-2560x1600.jpg", H::Calibration, S, "a ladybird on a stem, the rest out of focus"},
        {"mate-aqua-2560x1600.jpg", H::Report, S, "a drop's splash, the background soft"},
        {"mate-blinds-1920x1200.jpg", H::Calibration, S, "leaf veins close up, soft edges"},
        {"mate-dune-1680x1050.jpg", H::Report, S, "dune grass before a soft sea"},
        {"mate-freshflower-1600x1203.jpg", H::Calibration, S, "petals close up, almost all out of focus"},
        {"mate-garden-2560x1600.jpg", H::Report, S, "one flower before a soft garden"},
        {"mate-greenmeadow-1280x1024.jpg", H::Calibration, S, "grass close up, soft behind"},
        {"mate-raindrops-1920x1200.jpg", H::Report, S,
         "drops on a leaf; at its published size soft up and down (enlarged), sharp across"},
        {"mate-twowings-2560x1600.jpg", H::Calibration, S, "dandelion seeds before an orange blur"},
        {"mate-yellowflower-2560x1600.jpg", H::Report, S, "a flower's heart sharp, its petals soft"},
        {"plasma-fallenleaf-2560x1600.jpg", H::Calibration, S, "a leaf sharp on a soft autumn ground"},
        {"plasma-kite-2560x1600.jpg", H::Report, S, "a small kite in a plain sky"},
        {"wood-2560x1920.jpg", H::Calibration, S, "wood grain, shallow depth of field"},
        // Camera size, sharp throughout.
        {"aloeL.jpg", H::Calibration, S, "a plant before a patterned cloth (stereo pair with aloeR)"},
        {"aloeR.jpg", H::Calibration, S, "the other view of aloeL"},
        {"plasma-bythewater-2560x1600.jpg", H::Report, S, "a jetty's boards at the water"},
        {"plasma-coldripple-2560x1600.jpg", H::Calibration, S, "a jetty in fog"},
        {"plasma-colorfulcups-2560x1600.jpg", H::Report, S, "stacked cups from above"},
        {"plasma-darkesthour-2560x1600.jpg", H::Calibration, S, "a lake in mist at night: almost no sharp detail"},
        {"elephants-1920x1080.jpg", H::Report, S, "a painting on canvas (one scene at three sizes)"},
        {"elephants-3840x2160.jpg", H::Report, S, "the same scene, 3840 pixels wide"},
        {"elephants-5640x3172.jpg", H::Report, S, "the same scene, 5640 pixels wide: the largest file"},
        {"plasma-eveningglow-2560x1600.jpg", H::Calibration, S, "boats on a shore at dusk"},
        {"plasma-grey-2560x1600.jpg", H::Report, S, "curved facade in black and white"},
        {"plasma-onestandsout-2560x1600.jpg", H::Calibration, S, "moss close up, one red stem"},
        {"plasma-path-2560x1600.jpg", H::Report, S, "a path through a forest"},
        {"retina.jpg", H::Calibration, S, "a fundus photograph: soft by nature, fine vessels"},
        {"plasma-summer1am-2560x1600.jpg", H::Report, S, "a lake at dawn, reeds at the edge"},
        {"plasma-volna-5120x2880.jpg", H::Calibration, S, "a wave on a beach from above, 5120 pixels wide"},
        // Small photos.
        {"aero1.jpg", H::Calibration, S, "aerial view (pair with aero3)"},
        {"aero3.jpg", H::Calibration, S, "aerial view, the pair's other frame"},
        {"apple.jpg", H::Report, S, "an apple, smooth"},
        {"astronaut.png", H::Calibration, S, "a portrait"},
        {"baboon.jpg", H::Report, S, "a baboon's face, fine fur"},
        {"basketball1.png", H::Calibration, S, "two players indoors (two frames of one video)"},
        {"basketball2.png", H::Calibration, S, "the video's other frame"},
        {"board.jpg", H::Report, S, "a circuit board"},
        {"box.png", H::Calibration, S, "a printed box, 324 pixels wide"},
        {"brick.png", H::Report, S, "a brick wall, low contrast"},
        {"building.jpg", H::Calibration, S, "an office building"},
        {"butterfly.jpg", H::Report, S, "a butterfly on a leaf"},
        {"camera.png", H::Calibration, S, "a photographer with a camera, grey"},
        {"chelsea.png", H::Report, S, "a cat's face"},
        {"chicky_512.png", H::Calibration, S, "a small dog"},
        {"coffee.png", H::Report, S, "a cup of coffee"},
        {"coins.png", H::Calibration, S, "old coins, 384 pixels wide"},
        {"fruits.jpg", H::Report, S, "cut fruit"},
        {"graf1.png", H::Calibration, S, "graffiti"},
        {"grass.png", H::Report, S, "grass texture"},
        {"gravel.png", H::Calibration, S, "gravel texture"},
        {"home.jpg", H::Report, S, "a palace's towers against the sky"},
        {"hubble_deep_field.jpg", H::Calibration, S, "galaxies on black"},
        {"left01.jpg", H::Report, S, "a chessboard held before a desk"},
        {"leuvenA.jpg", H::Calibration, S, "a street of houses (pair with leuvenB)"},
        {"leuvenB.jpg", H::Calibration, S, "the same street, darker"},
        {"messi5.jpg", H::Report, S, "a footballer and a crowd"},
        {"moon.png", H::Calibration, S, "the moon's surface, low contrast"},
        {"motorcycle_left.png", H::Report, S, "a motorcycle in a garage (stereo pair)"},
        {"motorcycle_right.png", H::Report, S, "the pair's other view"},
        {"orange.jpg", H::Calibration, S, "an orange, smooth"},
        {"page.png", H::Report, S, "a printed page, 384 pixels wide"},
        {"plant.jpg", H::Calibration, S, "a potted plant"},
        {"rocket.jpg", H::Report, S, "a rocket on its pad at night"},
        {"rubberwhale1.png", H::Calibration, S, "toys on a table (two frames of one sequence)"},
        {"rubberwhale2.png", H::Calibration, S, "the sequence's other frame"},
        {"squirrel_cls.jpg", H::Report, S, "a squirrel on a branch, soft background"},
        // Blurred as taken.
        {"clock_motion.png", H::Calibration, B, "a clock smeared sideways"},
        {"licenseplate_motion.jpg", H::Report, B, "a car's plate smeared by motion"},
        {"mate-storm-1920x1280.jpg", H::Calibration, B, "a road panned past at speed under storm clouds"},
        {"text_defocus.jpg", H::Report, B, "printed text out of focus"},
        {"text_motion.jpg", H::Calibration, B, "printed text smeared by motion"},
    };
    return sPhotos;
}

// The copies made of a photo: at the file's own pixels, blurred by a Gaussian of 2 and 3 pixels
// (the verdicts the thresholds must give), re-saved as JPEG at qualities 80, 85 and 95 (which
// must not change the verdict), and made small.
const double kBlurSigmas[] = {2.0, 3.0};
const int kResaveQualities[] = {80, 85, 95};
// A photo over 900 pixels on its longer side also gets a small copy of 640; a smaller photo is
// already small.
constexpr int kSmallLongSide = 640;
constexpr int kSmallAbove = 900;

// The photo blurred by a Gaussian of inSigma pixels at its own size.
inline QImage gaussianCopy(const QImage& inImage, double inSigma)
{
    QImage image = inImage.convertToFormat(QImage::Format_RGB888);
    cv::Mat pixels(image.height(), image.width(), CV_8UC3, image.bits(), size_t(image.bytesPerLine()));
    cv::GaussianBlur(pixels, pixels, cv::Size(0, 0), inSigma);
    return image;
}

// The photo's small copy (long side kSmallLongSide), or a null image when it is small already.
inline QImage smallCopy(const QImage& inImage)
{
    if (std::max(inImage.width(), inImage.height()) <= kSmallAbove)
        return QImage();
    return inImage.scaled(kSmallLongSide, kSmallLongSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The image as a JPEG file's bytes at inQuality.
inline QByteArray jpegBytes(const QImage& inImage, int inQuality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(inQuality);
    writer.write(inImage.convertToFormat(QImage::Format_RGB888));
    return bytes;
}

// The copies' folders in a catalog of copies: camera holds the file itself, byte for byte, under
// its own name (what the user's catalog holds); each other one a JPEG named after the photo.
const char* const kCameraCopy = "camera";
const char* const kSmallCopy = "small";
inline const QStringList& blurCopies()
{
    static const QStringList sCopies = {kCameraCopy, kSmallCopy, "sigma2", "sigma3", "q80", "q85", "q95"};
    return sCopies;
}

// The file name of photo inName's copy in folder inCopy.
inline QString blurCopyName(const QString& inCopy, const QString& inName)
{
    return inCopy == QLatin1String(kCameraCopy) ? inName : QFileInfo(inName).completeBaseName() + QStringLiteral(".jpg");
}

// Writes those of inCopies (names of blurCopies()) that the photo has, of file inSource whose
// pixels are inPhoto, into inCatalog/COPY/, making the folders; false when one cannot be written.
inline bool writeBlurCopies(const QString& inSource, const QImage& inPhoto, const QString& inCatalog, const QStringList& inCopies)
{
    const QString name = QFileInfo(inSource).fileName();
    const auto pathOf = [&](const QString& inCopy) {
        const QString path = QDir(inCatalog).filePath(inCopy + QLatin1Char('/') + blurCopyName(inCopy, name));
        QDir().mkpath(QFileInfo(path).path());
        return path;
    };
    const auto write = [&](const QString& inCopy, const QImage& inImage, int inQuality) {
        if (!inCopies.contains(inCopy))
            return true;
        const QByteArray bytes = jpegBytes(inImage, inQuality);
        QFile file(pathOf(inCopy));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (inCopies.contains(QLatin1String(kCameraCopy)) && !QFile::copy(inSource, pathOf(QLatin1String(kCameraCopy))))
        return false;
    if (inCopies.contains(QLatin1String(kSmallCopy))) {
        const QImage small = smallCopy(inPhoto);
        if (!small.isNull() && !write(QLatin1String(kSmallCopy), small, 92))
            return false;
    }
    for (double sigma : kBlurSigmas) {
        const QString copy = QStringLiteral("sigma%1").arg(int(sigma));
        if (inCopies.contains(copy) && !write(copy, gaussianCopy(inPhoto, sigma), 92))
            return false;
    }
    for (int quality : kResaveQualities)
        if (!write(QStringLiteral("q%1").arg(quality), inPhoto, quality))
            return false;
    return true;
}

// A copy's blur as the job measures it.
struct BlurMeasure {
    int status = 0;   // KVCullUtils::blurScore's
    float score = -1.0f;
    int blurClass = -1;   // -1 when not measured
    QSize loaded;   // the pixels the loader gave
    bool valid() const { return blurClass >= 0; }
    bool blurry() const { return blurClass == KVCullUtils::kBlurClassBlurry; }
};

// Every photo of a folder measured, from its pixels as the job loads them (ten at a time).
struct BlurFolderMeasures {
    std::map<QString, BlurMeasure> byName;   // by file name, every photo that has pixels
    std::vector<int> loadStatuses;           // the loader's, one for each ten photos
    QStringList withoutPixels;               // the paths of the photos the loader gave none
};

// The pixels of inIds as the blurry and closed-eyes job loads them: the pixel loader with the
// job's size limit, grey levels only, embedded previews first, else Lightroom's export (here the
// stand-in host's). The export's completion arrives through this thread's event loop, which runs
// meanwhile.
inline KVPixelLoaderResult loadAsTheJobDoes(KVPluginAPI* inLink, const KVPhotosResult& inPhotos, const QStringList& inIds)
{
    KVPixelLoaderResult result;
    runOnWorker([&] {
        KVPixelLoader loader;
        loader.link = inLink;
        inPhotos.copyPhotosTo(inIds, loader.photos);
        loader.ids = inIds;
        loader.sizeLimit = KVCullJobAnalyze2::kSizeLimit;
        loader.resizeLongEdge = false;
        loader.grayOnly = true;
        loader.fastExtract = true;
        result = loader.load();
        return result.status;
    });
    return result;
}

inline BlurFolderMeasures measureBlurFolder(KVPluginAPI* inLink, const KVPhotosResult& inPhotos)
{
    BlurFolderMeasures measures;
    const QStringList ids = inPhotos.ids();
    for (int from = 0; from < ids.size(); from += 10) {
        const QStringList batch = ids.mid(from, 10);
        const KVPixelLoaderResult pixels = loadAsTheJobDoes(inLink, inPhotos, batch);
        measures.loadStatuses.push_back(pixels.status);
        for (const QString& id : batch) {
            const HXQtPath& path = inPhotos.photoInfo(id)->path;
            const auto image = pixels.images.constFind(id);
            if (image == pixels.images.cend()) {
                measures.withoutPixels.append(path.path());
                continue;
            }
            BlurMeasure measure;
            measure.status = KVCullUtils::blurScore(image.value().image(), measure.score);
            if (measure.status == kHXStatusOK)
                measure.blurClass = KVCullUtils::blurClassOfScore(measure.score);
            measure.loaded = HXImageGetBounds(image.value().image()).size();
            measures.byName[path.fileName()] = measure;
        }
    }
    return measures;
}

} // namespace KVTest
