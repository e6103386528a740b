#pragma once

#include "KVLookJob.h"

#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/PluginAPI/KVWhichPhotosDesc.h"

class KVPluginAPI;

// Learns a look: asks the host for the develop settings of a group of photos ("get_looks" with
// the look keys, and the basic keys with "Adjust Basics"), computes each photo's image
// embedding and stores (embedding, photo id, settings text) in the look's database.
class KVLearnLookJob : public KVLookJob {
public:
    KVLearnLookJob(KVLookDBInfo* inLook, KVPhotosResult* inPhotos);
    ~KVLearnLookJob() override;

    int run() override;
    // The photos the query returned; 0 before.
    int workCount() override;

    // The keys asked for: kLookSettingKeys, then kLookBasicSettingKeys with adjust basics.
    static QStringList keys(bool inAdjustBasics);

    // The which_photos value of the query: the current folder, the entire catalog or the
    // selected photos.
    int mWhichPhotos = KVWhichPhotosDesc::kCurrentFolder;
    KVPluginAPI* mPluginAPI = nullptr;   // borrowed
    // Filled by the query; one reference. Read by the controller once the job is done.
    HXRef<KVPhotosResult> mPhotos;
    // The controller made the look file for this job.
    bool mNewLook = false;
    bool mAdjustBasics = false;

protected:
    QString pathFor(const QString& inPhotoID) const override;

private:
    int runInferrence();
};
