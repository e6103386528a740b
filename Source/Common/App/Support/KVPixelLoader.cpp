/*
 * Gathers one image per photo id, first from the previews embedded in the photo files and, when a
 * preview is missing or too small, from a JPEG export made through the plug-in link. Both paths
 * write into the shared result member: the preview path runs first and leaves its leftovers there,
 * which decide whether the export runs, and the export adds images only for ids that have none
 * yet. A preview failure is recorded per photo, while an export failure becomes the status of the
 * whole result. Images are reference counted, and each KVPixelLoaderImage holds a reference of its
 * own.
 */
#include "KVPixelLoader.h"

#include "Common/App/PluginAPI/KVExportResults.h"
#include "Common/App/PluginAPI/KVExportSettings.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/PluginAPI/KVWhichPhotosDesc.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"
#include "HXEffects/HXEffects.h"
#include "HXQtCore/HXTempFolder.h"
#include "HXQtCore/Jobs/HXLeafThreadPool.h"
#include "VOVirovuzu/VOPreviewReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <vector>

KVPixelLoaderImage::KVPixelLoaderImage(HXImageRef inImage, const QString& inText) : mImage(inImage), mText(inText)
{
    // Takes a reference in addition to the caller's, so code that created the image must still
    // release its own after building this object.
    HXImageRetain(mImage);
}

KVPixelLoaderImage::KVPixelLoaderImage(const KVPixelLoaderImage& inOther) : mImage(inOther.mImage), mText(inOther.mText)
{
    HXImageRetain(mImage);
}

// The new image is retained before the old one is released: when both objects hold the same image,
// its count cannot drop to zero in between.
KVPixelLoaderImage& KVPixelLoaderImage::operator=(const KVPixelLoaderImage& inOther)
{
    if (this != &inOther) {
        HXImageRetain(inOther.mImage);
        HXImageRelease(mImage);
        mImage = inOther.mImage;
        mText = inOther.mText;
    }
    return *this;
}

KVPixelLoaderImage::~KVPixelLoaderImage()
{
    HXImageRelease(mImage);
}

// The limit applies to the shorter side, and the proportions are kept apart from truncation to
// whole pixels. With a limit of 1000, 6000 x 4000 gives a scale of 0.25 and so 1500 x 1000. A
// photo whose shorter side is already within the limit keeps its dimensions; nothing is enlarged.
QSize KVPixelLoader::targetSize(const QSize& inDimensions, int inSizeLimit)
{
    const float w = float(inDimensions.width());
    const float h = float(inDimensions.height());
    const float m = std::min(w, h);
    const float limit = float(inSizeLimit);
    if (m > limit) {
        const float scale = limit / m;
        return QSize(int(std::trunc(w * scale)), int(std::trunc(scale * h)));
    }
    return inDimensions;
}

// Canonical paths have symbolic links and ".." resolved, so a link inside the folder that leads
// elsewhere does not count as inside. A path that does not exist has an empty canonical form and
// gives false.
bool KVPixelLoader::isInsideFolder(const QString& inPath, const QString& inFolder)
{
    const QString file = QFileInfo(inPath).canonicalFilePath();
    const QString folder = QFileInfo(inFolder).canonicalFilePath();
    if (file.isEmpty() || folder.isEmpty())
        return false;
    // The added slash keeps a sibling with the same beginning out: /tmp/ab/x.jpg does not match
    // the folder /tmp/a.
    return file.startsWith(folder + QLatin1Char('/'));
}

KVPixelLoaderResult KVPixelLoader::load()
{
    if (fastExtract) {
        loadFastExtract(ids);
        // One leftover sends the whole id list to the export, not just that id; images already
        // taken from previews stay. Ids that only failed to read are in result.errors and do not
        // cause an export.
        if (!result.leftovers.isEmpty())
            fastExtract = false;
    }
    if (!fastExtract)
        loadExport(ids);
    result.fastPathUsed = fastExtract;
    return result;
}

void KVPixelLoader::loadFastExtract(const QStringList& inIds)
{
    QElapsedTimer timer;
    if (logTiming)
        timer.start();
    // What reading one photo's preview gave; the photos are read in parallel and their
    // outcomes gathered in id order, so the result is the one a loop would give.
    struct Outcome {
        int status = kHXStatusOK;
        QImage image;
        bool leftover = false;
    };
    // Sized before the parallel loop and never resized in it: each call writes only the slot of
    // its own index, so no lock is needed and result is left alone until the loop is over.
    std::vector<Outcome> outcomes(size_t(inIds.size()));
    const float limit = float(sizeLimit);
    HXLeafParallelFor(int(inIds.size()), HXProcessGetNumProcessors(), [&](int inIndex) {
        const QString& id = inIds[inIndex];
        Outcome& outcome = outcomes[size_t(inIndex)];
        const KVPhotoInfo* photo = photos.photoInfo(id);
        if (!photo) {
            // Callers take the ids and the set from the same photos; an id without a record
            // has no file to read.
            HXLog(HXLogLevel::Error, QStringLiteral("KVPixelLoader: no photo record for %1").arg(id));
            outcome.status = kHXStatusNotFound;
            HX_LOG_STATUS(outcome.status);
            return;
        }
        VOPreviewReader::Result preview;
        outcome.status = VOPreviewReader::readEmbedded(photo->path, targetSize(photo->dimensions, sizeLimit), &preview);
        if (outcome.status != kHXStatusOK) {
            HX_LOG_STATUS(outcome.status);
            return;
        }
        // A file without any preview needs the export as much as one with a small preview.
        const QSize size = preview.image.size();
        // The shorter side decides, as in targetSize: with a limit of 1000, a 1500 x 1000 preview
        // is used and a 1499 x 999 one becomes a leftover.
        if (!preview.image.isNull() && float(std::min(size.width(), size.height())) >= limit) {
            outcome.image = preview.image;
            if (grayOnly) {
                outcome.status = HXEffectsGrayImageFromImage(preview.image, &outcome.image);
                if (outcome.status != kHXStatusOK)
                    HX_LOG_STATUS(outcome.status);
            }
        } else
            outcome.leftover = true;
    });
    for (int i = 0; i < inIds.size(); ++i) {
        const QString& id = inIds[i];
        const Outcome& outcome = outcomes[size_t(i)];
        // The status is tested first, so a photo whose gray conversion failed counts as an error
        // even though its preview was large enough. For a repeated id the first error or image is
        // kept.
        if (outcome.status != kHXStatusOK) {
            if (!result.errors.contains(id))
                result.errors.insert(id, outcome.status);
        } else if (outcome.leftover) {
            result.leftovers.append(id);
        } else if (!result.images.contains(id)) {
            HXImageRef image = HXImageCreateWithQImage(outcome.image);
            result.images.insert(id, KVPixelLoaderImage(image));
            // The map's entry holds its own reference by now; this drops the one from the
            // creation.
            HXImageRelease(image);
        }
    }
    if (logTiming)
        HXLog(HXLogLevel::Info,
              QStringLiteral("KVPixelLoader::loadFastExtract %1 %2ms").arg(inIds.size()).arg(timer.elapsed()));
}

void KVPixelLoader::loadExport(const QStringList& inIds)
{
    KVExportResults exported;
    QElapsedTimer timer;
    if (logTiming)
        timer.start();
    // Held while this export uses it, so no other run takes it for a leftover; a crash leaves it
    // to the next start (HXTempFolder::removeLeftovers).
    std::unique_ptr<HXTempFolder> folder;
    // Without ids no folder is made and the status stays as it was; the folder pointer is then
    // null, which the clean-up at the end checks for.
    if (!inIds.isEmpty()) {
        folder = std::make_unique<HXTempFolder>(kExportFolderPrefix);
        if (!folder->isValid()) {
            HXLog(HXLogLevel::Error, QStringLiteral("KVPixelLoader: no temporary folder: %1").arg(folder->errorString()));
            result.status = kHXStatusIOError;
            HX_LOG_STATUS(result.status);
        } else if (!link) {
            result.status = kHXStatusServiceNotRunning;
            HX_LOG_STATUS(result.status);
        } else {
            KVExportSettings settings;
            settings.folder.setPath(folder->path());
            settings.max_size = sizeLimit;
            settings.format = KVExportSettings::kFormatJPEG;
            settings.depth = 8;
            settings.resize_long_edge = resizeLongEdge;
            KVWhichPhotosDesc desc;
            desc.which_photos = KVWhichPhotosDesc::kPhotoIds;
            desc.photo_ids = inIds;
            result.status = link->exportPhotos(settings, desc, &exported, progress);
            if (result.status != kHXStatusOK)
                HX_LOG_STATUS(result.status);
        }
        // Success with at least one id means the folder exists, so the loop may use it unchecked.
        // The first file that fails ends the loop and sets the status; images loaded before it
        // remain in the result.
        if (result.status == kHXStatusOK) {
            for (const QString& id : inIds) {
                const KVExportResult* file = exported.find(id);
                // An id the export did not report is passed over without changing the status, so
                // callers may find neither an image nor an error for it.
                if (!file)
                    continue;
                // The path is the plug-in's word: only files in the folder made for this
                // export are opened.
                if (!isInsideFolder(file->path, folder->path())) {
                    HXLog(HXLogLevel::Error,
                          QStringLiteral("KVPixelLoader: refused exported file outside the export folder: %1").arg(file->path));
                    result.status = kHXStatusBadInput;
                    HX_LOG_STATUS(result.status);
                    break;
                }
                VOPreviewReader::Result decoded;
                result.status = VOPreviewReader::read(HXQtPath(file->path), QSize(), &decoded, false);
                if (result.status != kHXStatusOK) {
                    HX_LOG_STATUS(result.status);
                    break;
                }
                if (decoded.image.isNull()) {
                    result.status = kHXStatusBadInput;
                    HX_LOG_STATUS(result.status);
                    break;
                }
                if (grayOnly) {
                    result.status = HXEffectsGrayImageFromImage(decoded.image, &decoded.image);
                    if (result.status != kHXStatusOK) {
                        HX_LOG_STATUS(result.status);
                        break;
                    }
                }
                // Keeps an image the preview path already delivered for this id, and the first one
                // when an id is repeated.
                if (!result.images.contains(id)) {
                    HXImageRef image = HXImageCreateWithQImage(decoded.image);
                    result.images.insert(id, KVPixelLoaderImage(image));
                    HXImageRelease(image);
                }
            }
        }
    }
    if (logTiming)
        HXLog(HXLogLevel::Info, QStringLiteral("KVPixelLoader::loadExport %1 %2ms").arg(inIds.size()).arg(timer.elapsed()));
    // Every exported file goes, loaded or not; a path outside the export folder is never
    // touched. The folder itself goes with its object.
    if (folder && folder->isValid()) {
        // Runs after failures too, since the export may have reported files before it or the loop
        // stopped.
        for (const KVExportResult& file : exported.entries()) {
            if (isInsideFolder(file.path, folder->path()) && QFileInfo(file.path).isFile())
                QFile::remove(file.path);
        }
    }
}
