// The cull controller's side of the Cull tab: stepping through the groups, Lightroom's
// selection, the faces of the target photo and the "Analyze Folder" question.

#include "KVCullCtrlr.h"

#include "KVCullJobFaces.h"
#include "KVFindSimilarResultsGroup.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/PluginAPI/KVWhichPhotosDesc.h"
#include "Common/App/Preferences/KVPreferencesDlg.h"
#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Jobs/HXBackgroundTaskMgr.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QPushButton>

#include <algorithm>

int KVCullCtrlr::nextGroup()
{
    return stepGroup(1);
}

int KVCullCtrlr::previousGroup()
{
    return stepGroup(-1);
}

int KVCullCtrlr::stepGroup(int inDelta)
{
    if (!mAnalysis || mAnalysis->mGroups.isEmpty())
        return kHXStatusOK;
    const int last = int(mAnalysis->mGroups.size()) - 1;
    // A stored index past the groups (a damaged record) steps back into them.
    int index = mAnalysis->mGroupIndex;
    if (inDelta > 0)
        index = index >= last ? 0 : index + 1;
    else
        index = index <= 0 ? last : std::min(index - 1, last);
    mAnalysis->mGroupIndex = index;
    return loadGroup(index);
}

int KVCullCtrlr::loadGroup(int inIndex)
{
    int status = kHXStatusOK;
    if (mAnalysis && inIndex >= 0 && inIndex < mAnalysis->mGroups.size()) {
        if (mPluginAPI)
            status = mPluginAPI->setSelectedPhotos(mAnalysis->mGroups.at(inIndex)->ids);
        else
            status = kHXStatusServiceNotRunning;
        if (status != kHXStatusOK)
            HX_LOG_STATUS(status);
    }
    emit didLoadDuplicateGroup();
    return status;
}

void KVCullCtrlr::selectTargetPhoto()
{
    if (mPluginAPI && !gKVCtrlr.mTargetPhotoID.isEmpty())
        mPluginAPI->setSelectedPhotos(QStringList{gKVCtrlr.mTargetPhotoID});
}

int KVCullCtrlr::submitCullJobFaces(const QString& inPhotoID)
{
    // The faces of an earlier request are no longer wanted (nor shown, see onCullJobFacesDone).
    for (auto it = mJobs.cbegin(); it != mJobs.cend(); ++it) {
        if (!dynamic_cast<KVCullJobFaces*>(it.value().get()))
            continue;
        const int status = mTaskMgr ? mTaskMgr->cancelJob(it.key()) : kHXStatusOK;
        if (status != kHXStatusOK)
            HX_LOG_STATUS(status);
    }
    mFacesJobID = 0;
    if (!mFacesPaneActive || mShuttingDown)
        return kHXStatusOK;
    auto job = HXRef<KVCullJobFaces>::make();
    job->mPhotoID = inPhotoID;
    job->mDatabase = gKVCtrlr.mDatabase;
    job->mPluginAPI = mPluginAPI;
    job->mFacesCache = mFacesCache;
    const int status = submitJob(job.get(), tr("Face"), mFacesClientID);
    if (status != kHXStatusOK) {
        emit newFaces({});
        return status;
    }
    mFacesJobID = job->mJobID;
    return kHXStatusOK;
}

void KVCullCtrlr::onCullJobFacesDone(KVCullJobFaces* inJob)
{
    // Only the latest request's faces are shown, whichever order the completions come back
    // in: an earlier job's faces belong to a photo no longer asked for. When the latest request
    // started no job (the pane collapsed), the pane empties instead of keeping an older
    // photo's faces.
    if (dropIfStale(inJob))
        return;
    if (inJob->mJobID == mFacesJobID)
        emit newFaces(inJob->mFaces);
    else if (mFacesJobID == 0)
        emit newFaces({});
    removeJob(inJob);
}

int KVCullCtrlr::refreshFaces()
{
    if (!mCullViewVisible || !mPluginAPI)
        return kHXStatusOK;
    KVPhotosResult photos;
    KVWhichPhotosDesc desc;
    desc.which_photos = KVWhichPhotosDesc::kTargetPhoto;
    HX_CHECK(mPluginAPI->getLooks(desc, QStringList(), &photos));
    if (photos.isEmpty())
        return kHXStatusOK;
    const KVPhotoInfo* photo = photos.photoInfo(photos.ids().first());
    HX_CHECK(submitCullJobFaces(photo ? photo->uuid() : photos.ids().first()));
    return kHXStatusOK;
}

void KVCullCtrlr::setFacesPaneActive(bool inActive)
{
    mFacesPaneActive = inActive;
    if (inActive && !gKVCtrlr.mTargetPhotoID.isEmpty())
        submitCullJobFaces(gKVCtrlr.mTargetPhotoID);
}

bool KVCullCtrlr::confirmAnalyze()
{
    KVSettings* settings = KVSettings::sharedInstance();
    if (!settings->value(kKVSettingShowWarnAnalyze).toBool())
        return true;

    HalvexMessageBox box(gKVHostConfig.productDisplayName(),
                         tr("Analyze Folder\n\nAnalysing a folder will find duplicate or similar photos, blurry photos, "
                            "and photos with closed eyes. These groups will have metadata assigned to each. You can "
                            "adjust which metadata is assigned to each group in the preferences. \n\nNote: Existing "
                            "ratings, labels, and flags may be reset by pressing Analyse and are not undoable. "),
                         QMessageBox::NoButton, gKVCtrlr.mMainWindow, true);
    QPushButton* analyze = box.addButton(QMessageBox::Ok);
    analyze->setText(tr("Analyze"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    QPushButton* preferences = box.addButton(tr("Preferences"), QMessageBox::RejectRole);
    // Two buttons reject: Escape and closing the box mean Cancel.
    box.setEscapeButton(cancel);
    box.exec();

    bool confirmed = false;
    if (box.clickedButton() == analyze) {
        confirmed = true;
    } else if (box.clickedButton() == preferences) {
        KVPreferencesDlg dialog(gKVCtrlr.mMainWindow, Qt::WindowFlags());
        dialog.exec();
    }
    if (box.isDontShowMeThisAgainChecked())
        settings->setValue(kKVSettingShowWarnAnalyze, false);
    return confirmed;
}
