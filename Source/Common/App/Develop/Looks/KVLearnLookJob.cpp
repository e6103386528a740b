/*
 * Learns in two steps that must keep their order: run() has the host fill mPhotos with the chosen
 * group's settings, then runInferrence() makes a work list of that result and passes it to the
 * inherited inference. A callback stores one database entry per embedding, with the photo id as
 * key and the settings text as value. workCount() and pathFor() read the same mPhotos.
 */
#include "KVLearnLookJob.h"

#include "KVLookSettingsText.h"

#include "Common/App/Develop/KVLookSettingKeys.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

KVLearnLookJob::KVLearnLookJob(KVLookDBInfo* inLook, KVPhotosResult* inPhotos)
    : KVLookJob(inLook), mPhotos(HXRef<KVPhotosResult>::retain(inPhotos))
{
}

KVLearnLookJob::~KVLearnLookJob() = default;

QStringList KVLearnLookJob::keys(bool inAdjustBasics)
{
    return inAdjustBasics ? kLookSettingKeys + kLookBasicSettingKeys : kLookSettingKeys;
}

int KVLearnLookJob::workCount()
{
    return mPhotos ? mPhotos->count() : 0;
}

QString KVLearnLookJob::pathFor(const QString& inPhotoID) const
{
    const KVPhotoInfo* photo = mPhotos ? mPhotos->photoInfo(inPhotoID) : nullptr;
    return photo ? photo->path.path() : QString();
}

int KVLearnLookJob::run()
{
    // mPluginAPI is assigned after construction, so it can still be null when the job starts.
    if (!mPluginAPI || !mPhotos || !mLook) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    KVWhichPhotosDesc desc;
    desc.which_photos = mWhichPhotos;
    HX_CHECK(mPluginAPI->getLooks(desc, keys(mAdjustBasics), mPhotos.get()));
    HX_CHECK(runInferrence());
    return kHXStatusOK;
}

int KVLearnLookJob::runInferrence()
{
    // The database the job started with stays alive for its callbacks, whatever the
    // controller does with the look meanwhile.
    const HXRef<HXCoreMLVectorDatabase> database = mLook->databaseRef();
    // learnLook() opens the look for writing before it submits the job; otherwise the run stops
    // here, before any inference.
    if (!database || database->isReadOnly()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Learn look: the look %1 is not open for writing").arg(mLook->name()));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    QVector<Photo> photos;
    for (const QString& id : mPhotos->ids()) {
        const KVPhotoInfo* info = mPhotos->photoInfo(id);
        // Videos and ids without info are left out, so the list can be shorter than
        // mPhotos->ids().
        if (info && !info->is_video)
            photos.append({id, info->path.path(), info->look_info});
    }
    HX_CHECK(runInferences(photos, QStringLiteral("Learn preview generation failed"),
                           QStringLiteral("Learn look inference failed"),
                           [this, database](const Photo& inPhoto, const HXCoreMLTensor& inEmbedding) {
                               // Both byte arrays are named locals because put() gets raw pointers
                               // into them. The sizes count UTF-8 bytes, not characters: "é1"
                               // gives 3.
                               const QByteArray key = inPhoto.id.toUtf8();
                               const QByteArray value = inPhoto.lookText.toUtf8();
                               const int status = database->put(
                                   inEmbedding, reinterpret_cast<const unsigned char*>(key.constData()),
                                   quint64(key.size()), reinterpret_cast<const unsigned char*>(value.constData()),
                                   quint64(value.size()));
                               if (status != kHXStatusOK)
                                   addPhotoError(inPhoto.id, status, QStringLiteral("Learn database failed"));
                           }));
    return kHXStatusOK;
}
