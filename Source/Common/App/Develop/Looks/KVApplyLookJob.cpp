/*
 * Finds the nearest stored settings for the selected photos and sends them to the host together.
 * run checks its inputs, has runInferrence collect the pairs, then sends a copy of them.
 * Embeddings come back through a callback that searches the look's database, checks the text found
 * and adds a pair under a mutex. A photo that fails there is recorded as an error and the others
 * carry on.
 */
#include "KVApplyLookJob.h"

#include "KVLookSettingsText.h"

#include "Common/App/PluginAPI/KVPluginAPI.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QMutexLocker>
#include <QSet>

// The selection is retained for the job's lifetime, but the plugin API is a plain pointer and must
// outlive the job.
KVApplyLookJob::KVApplyLookJob(KVLookDBInfo* inLook, KVSelectedPhotosResult* inSelectedPhotos,
                               KVPluginAPI* inPluginAPI)
    : KVLookJob(inLook), mSelectedPhotos(HXRef<KVSelectedPhotosResult>::retain(inSelectedPhotos)),
      mPluginAPI(inPluginAPI)
{
}

KVApplyLookJob::~KVApplyLookJob() = default;

int KVApplyLookJob::workCount()
{
    return mSelectedPhotos ? mSelectedPhotos->count() : 0;
}

// Returns a copy made under the lock, so the caller can use it while the callback adds more pairs.
KVApplyLookInfo KVApplyLookJob::applyInfoCopy() const
{
    QMutexLocker lock(&mApplyMutex);
    return mApplyInfo;
}

// Gives an empty path for an id the selection does not know.
QString KVApplyLookJob::pathFor(const QString& inPhotoID) const
{
    KVSelectedPhotoInfo info;
    return mSelectedPhotos && mSelectedPhotos->getPhotoInfo(inPhotoID, info) ? info.path : QString();
}

int KVApplyLookJob::run()
{
    if (!mPluginAPI || !mSelectedPhotos || !mLook) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // Must come before the send, because this step fills mApplyInfo.
    HX_CHECK(runInferrence());
    // Also with no pair at all: the host hears that the look found nothing to apply.
    HX_CHECK(mPluginAPI->applyLook(applyInfoCopy()));
    return kHXStatusOK;
}

int KVApplyLookJob::runInferrence()
{
    const HXRef<HXCoreMLVectorDatabase> database = mLook->databaseRef();
    if (!database) {
        HXLog(HXLogLevel::Error, QStringLiteral("Apply look: the look %1 is not open").arg(mLook->name()));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    QVector<Photo> photos;
    QSet<QString> seen;
    // Videos and ids without photo info are skipped with no error recorded. For the ids A, A and a
    // video V, just one photo goes on to inference.
    for (const QString& id : mSelectedPhotos->uuids()) {
        KVSelectedPhotoInfo info;
        // A photo listed twice is applied once.
        if (seen.contains(id) || !mSelectedPhotos->getPhotoInfo(id, info) || info.is_video)
            continue;
        seen.insert(id);
        photos.append({id, info.path, QString()});
    }
    // The callback captures the database reference by value, so it holds its own reference to the
    // database while it exists.
    HX_CHECK(runInferences(
        photos, QStringLiteral("Apply look preview generation failed"), QStringLiteral("Apply look inference failed"),
        [this, database](const Photo& inPhoto, const HXCoreMLTensor& inEmbedding) {
            std::vector<HXCoreMLVectorSearchResult> results;
            // Asks for one result, the nearest, with no distance limit.
            const int status = database->searchCopy(inEmbedding, 1, results);
            if (status != kHXStatusOK) {
                addPhotoError(inPhoto.id, status, QStringLiteral("Apply look database failed"));
                return;
            }
            // An empty look is not an error: the photo simply gets no pair.
            if (results.empty())
                return;
            // Copies the bytes, so the text does not depend on the search result's buffer.
            const QByteArray text(reinterpret_cast<const char*>(CFDataGetBytePtr(results[0].value())),
                                  qsizetype(CFDataGetLength(results[0].value())));
            // The file may come from anywhere: only a look's settings reach the host.
            const int checked = KVLookSettingsText::check(text);
            if (checked != kHXStatusOK) {
                addPhotoError(inPhoto.id, checked, QStringLiteral("Apply look settings refused"));
                return;
            }
            // Taken after the search and the check, so the lock covers just the add.
            QMutexLocker lock(&mApplyMutex);
            mApplyInfo.add(inPhoto.id, QString::fromUtf8(text));
        }));
    return kHXStatusOK;
}
