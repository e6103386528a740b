/*
 * Supplies the two steps the find-similar algorithms share: turning a photo set into referenced
 * records, and loading the small image a photo is analysed on. Both clear their output first and
 * log a failure before returning its status.
 */
#include "KVFindSimilarAlgorithm.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "VOVirovuzu/VOPreviewReader.h"

KVFindSimilarAlgorithm::~KVFindSimilarAlgorithm() = default;

int KVFindSimilarAlgorithm::collectPhotoInfos(const KVFindSimilarParams& inParams,
                                              std::vector<HXRef<KVPhotoInfo>>* outPhotos)
{
    outPhotos->clear();
    if (inParams.source != 1) {
        HX_LOG_STATUS(kHXStatusNotSupported);
        return kHXStatusNotSupported;
    }
    if (!inParams.photos) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const QStringList& ids = inParams.photos->ids();
    outPhotos->reserve(size_t(ids.size()));
    // All or nothing: one id that fails empties the list, which also drops the references taken so
    // far.
    for (const QString& id : ids) {
        KVPhotoInfo* photo = nullptr;
        const int status = inParams.photoInfo(id, &photo);
        if (status != kHXStatusOK) {
            HX_LOG_STATUS(status);
            outPhotos->clear();
            return status;
        }
        // The list takes a reference of its own, so the records live as long as it does.
        outPhotos->push_back(HXRef<KVPhotoInfo>::retain(photo));
    }
    return kHXStatusOK;
}

int KVFindSimilarAlgorithm::loadAnalysisImage(const KVPhotoInfo* inPhoto, QImage* outImage)
{
    *outImage = QImage();
    const QSize box(kKVFindSimilarPreviewWidth, kKVFindSimilarPreviewHeight);
    VOPreviewReader::Result preview;
    const int status = VOPreviewReader::read(inPhoto->path, box, &preview);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    QImage image = preview.image;
    // The target size comes from fitSize, so scaled is told to take it exactly instead of working
    // out the aspect again.
    if (image.width() > kKVFindSimilarPreviewWidth || image.height() > kKVFindSimilarPreviewWidth)
        image = image.scaled(VOPreviewReader::fitSize(image.size(), box), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    // Tested after the scaling, so it catches both a reader that succeeded without an image and a
    // scaling that gave none.
    if (image.isNull()) {
        HX_LOG_STATUS(kHXStatusNotFound);
        return kHXStatusNotFound;
    }
    *outImage = image;
    return kHXStatusOK;
}
