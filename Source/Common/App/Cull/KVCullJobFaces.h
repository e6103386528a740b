#pragma once

#include "KVCullJob.h"
#include "KVFacesCache.h"

#include "HXCore/HXImage.h"
#include "HXCore/HXProgress.h"
#include "HXQtCore/Inference/HXCoreMLFace.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <vector>

class KVDatabase;
class KVPluginAPI;

// The background job "Face": the square face crops of one photo for the Faces pane, from the
// faces cache when the photo was done before, else from a full-size export of the photo through
// the plug-in, the face pipeline's boxes and a crop per face, which the cache then keeps. Every
// failure ends the job with mFaces as far as filled (the pane then shows no faces); nothing
// partial is stored.
class KVCullJobFaces : public KVCullJob {
public:
    KVCullJobFaces();
    ~KVCullJobFaces() override;

    int run() override;
    int workCount() override { return 1; }
    // Sets a flag of the job's own; run does not read it: a cancel reaches the job through its
    // progress handle, which the export and the face pipeline honour.
    void cancel() override { mCancelRequested = true; }

    // Whether the photo is in Lightroom and is no video (false, logged, when the query fails).
    bool isPhotoAvailable();
    // The photo exported at full size into a temporary folder of its own and decoded; a new
    // image (one reference for the caller). The exported file goes with the folder.
    int exportAndLoad(HXImageRef* outImage);
    // The faces' boxes in the image's pixels.
    int detectFaces(HXImageRef inImage, HXProgressRef inProgress, std::vector<HXCoreMLFace>* outFaces);

    // The square of a face box's larger side, centred on it, cut at the image bounds (so a box
    // over the edge gives a crop that is not square); empty for a box wholly outside.
    static QRect cropRect(const QRectF& inBox, const QRect& inBounds);

    KVPluginAPI* mPluginAPI = nullptr;   // borrowed
    KVDatabase* mDatabase = nullptr;     // borrowed
    QString mPhotoID;
    HXRef<KVFacesCache> mFacesCache;
    std::vector<QImage> mFaces;          // the result handed to the pane
    std::atomic<bool> mCancelRequested{false};

private:
    HXProgressRef progress() const { return taskContext ? taskContext->progress() : nullptr; }
    // Steps 2 to 6 of run: cache, availability, export, detection, crops, cache. The exported
    // image goes to ioImage for run to release.
    int findFaces(HXImageRef* ioImage);
    int makeCrops(HXImageRef inImage, const std::vector<HXCoreMLFace>& inFaces, KVFaceAnalysis& outFaces);
};
