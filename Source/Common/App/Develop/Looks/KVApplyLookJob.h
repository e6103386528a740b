#pragma once

#include "KVLookJob.h"

#include "Common/App/PluginAPI/KVApplyLookInfo.h"
#include "Common/App/PluginAPI/KVSelectedPhotosResult.h"

#include <QMutex>

class KVPluginAPI;

// Applies a look: computes the image embedding of each selected photo, takes the settings
// text of the nearest photo stored in the look (however far it is), checks it, and sends all
// (photo id, settings text) pairs to the host in one "apply_look" command.
class KVApplyLookJob : public KVLookJob {
public:
    KVApplyLookJob(KVLookDBInfo* inLook, KVSelectedPhotosResult* inSelectedPhotos, KVPluginAPI* inPluginAPI);
    ~KVApplyLookJob() override;

    int run() override;
    // The number of selected photos.
    int workCount() override;

    // The pairs to send, in the order their embeddings came back.
    KVApplyLookInfo applyInfoCopy() const;

protected:
    QString pathFor(const QString& inPhotoID) const override;

private:
    int runInferrence();

    KVApplyLookInfo mApplyInfo;     // guarded by mApplyMutex
    mutable QMutex mApplyMutex;
    HXRef<KVSelectedPhotosResult> mSelectedPhotos;
    KVPluginAPI* mPluginAPI;         // borrowed
};
