/*
 * Keeps the develop record of the host's target photo and carries out the auto tone, white
 * balance, crop and Sync Selected commands on it. A switch command computes missing ML results
 * behind a progress dialog, changes the record, sends the change to the host and stores the
 * record. The target can change during a computation, so stillCurrent is asked before the results
 * are sent. A copy taken before the change puts the record back when the host refuses it.
 * mBusyRecord names the record a run is working on; host reports about it are dropped meanwhile.
 */
#include "KVAutoDevelopCtrlr.h"

#include "KVApplyLAIBatch.h"
#include "KVComputeCrop.h"
#include "KVComputeLAI.h"

#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVConstants.h"
#include "Common/App/Support/KVDatabase.h"
#include "Common/App/Support/KVSettings.h"
#include "Common/App/Support/KVUtils.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXQtPath.h"

KVAutoDevelopCtrlr::KVAutoDevelopCtrlr() : QObject(nullptr) {}

KVAutoDevelopCtrlr::~KVAutoDevelopCtrlr() = default;

int KVAutoDevelopCtrlr::initialize()
{
    HX_CHECK(KVComputeLAI::initializeModelVersion());
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::autoDevelopModelVersion()
{
    return gAutoDevelopModelVersion.load();
}

// Both pointers are in place before the signal, so a directly connected slot already sees the new
// pair. A null for either is accepted here and turns later commands away in requireLink.
void KVAutoDevelopCtrlr::setPluginAPI(KVPluginAPI* inPluginAPI, KVDatabase* inDatabase)
{
    mPluginAPI = inPluginAPI;
    mDatabase = inDatabase;
    emit apiConnectionDidComplete();
}

int KVAutoDevelopCtrlr::requireLink() const
{
    if (mPluginAPI && mDatabase)
        return kHXStatusOK;
    HX_LOG_STATUS(kHXStatusBadInput);
    return kHXStatusBadInput;
}

int KVAutoDevelopCtrlr::sendSettings(const KVStyleSettings& inSettings)
{
    HX_CHECK(mPluginAPI->setTargetPhotoSettingsDevelop(inSettings));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::save(const KVDevelopPhoto* inRecord)
{
    HX_CHECK(mDatabase->writeDevelopPhoto(inRecord));
    return kHXStatusOK;
}

// The record is overwritten in place, so references to it stay good. With inStore the old values
// also go back to the database, which a computation may have updated. A failed store is only
// logged, because the caller returns the failure that led here.
void KVAutoDevelopCtrlr::restore(KVDevelopPhoto* ioRecord, const KVDevelopPhoto& inBefore, bool inStore)
{
    *ioRecord = inBefore;
    if (inStore)
        HX_LOG_STATUS(save(ioRecord));
}

// Compares objects, not photo ids: a record that was replaced counts as changed even when the new
// one describes the same photo.
int KVAutoDevelopCtrlr::stillCurrent(const KVDevelopPhoto* inRecord) const
{
    if (mCurrentPhoto.get() == inRecord)
        return kHXStatusOK;
    HXLog(HXLogLevel::Info, QStringLiteral("The target photo changed during the computation of %1; nothing sent")
                                .arg(inRecord->photo_id));
    return kHXStatusCancelled;
}

// --- The target photo ---------------------------------------------------------------------

int KVAutoDevelopCtrlr::setTargetPhoto(const KVTargetPhotoChangedMsg& inMsg)
{
    const HXQtPath path(inMsg.photo_path);
    HXRef<KVDevelopPhoto> record;
    // An empty id, a missing file or a file that is no photo leaves the record null, which clears
    // the target and still returns OK.
    if (!inMsg.photo_id.isEmpty() && path.isFile() && HXQtPathFilter::isPhoto(path)) {
        // Needed only when there is a photo to read, so the target can be cleared with no catalog
        // connected. This return and a failed read leave the old target in place and emit nothing.
        if (!mDatabase) {
            HX_LOG_STATUS(kHXStatusBadInput);
            return kHXStatusBadInput;
        }
        HX_CHECK(mDatabase->readDevelopPhoto(inMsg.photo_id, record));
        if (record) {
            record->syncWithHostSettings(inMsg.settings);
            record->syncCrop(inMsg.crop_angle, inMsg.crop_rect.left, inMsg.crop_rect.top, inMsg.crop_rect.right,
                             inMsg.crop_rect.bottom);
            record->photo_path = inMsg.photo_path;
            record->syncMasks(inMsg.masks);
            record->black_and_white_enabled = inMsg.black_and_white_enabled;
        } else {
            // A new record has no ML result: the host's settings change nothing in it yet.
            record = HXRef<KVDevelopPhoto>::make();
            record->syncWithHostSettings(inMsg.settings);
            record->photo_id = inMsg.photo_id;
            record->photo_path = inMsg.photo_path;
            record->tier1 = path.isRawPhoto();
            record->black_and_white_enabled = inMsg.black_and_white_enabled;
            record->dimensions = inMsg.dimensions;
            record->orientation = inMsg.orientation;
        }
    }
    // Set before the signal, so that slots find the new target. A record made above exists in
    // memory only until a command saves it.
    mCurrentPhoto = record;
    emit targetPhotoDidChange(inMsg.photo_id);
    return kHXStatusOK;
}

void KVAutoDevelopCtrlr::clearTargetPhoto()
{
    HX_LOG_STATUS(setTargetPhoto(KVTargetPhotoChangedMsg()));
}

void KVAutoDevelopCtrlr::updateTargetPhotoSettings(const KVTargetPhotoSettingsChangedMsg& inMsg)
{
    KVDevelopPhoto* record = mCurrentPhoto.get();
    // Reports about another photo are dropped, and so are those about a record that a run is
    // reading or filling.
    if (!record || record->photo_id != inMsg.photo_id || record == mBusyRecord)
        return;
    const KVStyleSettings settings = inMsg.settings;
    // A report without settings is dropped whole, its masks and crop included.
    if (settings.isEmpty())
        return;
    record->syncWithHostSettings(settings);
    record->syncMasks(inMsg.mask_ids);
    record->black_and_white_enabled = inMsg.black_and_white_enabled;
    record->syncCrop(inMsg.crop_angle, inMsg.crop_rect.left, inMsg.crop_rect.top, inMsg.crop_rect.right,
                     inMsg.crop_rect.bottom);
    // The host's amount is in percent, the slot's is a fraction: 50 becomes 0.5. Only slots with
    // the reported mask's id take it.
    if (!inMsg.mask_id.isEmpty() && settings.contains(kKVLocalAmount)) {
        for (KVDevelopMaskSlot& slot : record->masks) {
            if (slot.mask_id == inMsg.mask_id)
                slot.amount = settings.value(kKVLocalAmount) / 100.0;
        }
    }
    // Nothing is stored here; the changes stay in memory until a command saves the record.
    emit targetPhotoSettingsDidChange();
}

KVAutoDevelopCtrlr::MenuState KVAutoDevelopCtrlr::menuState() const
{
    MenuState state;
    if (const KVDevelopPhoto* record = mCurrentPhoto.get()) {
        state.photo = true;
        state.autoTone = record->lai_tone_enabled;
        state.whiteBalanceAvailable = record->tier1;
        // A photo that is not raw shows white balance as off even when its record has the switch
        // on.
        state.autoWhiteBalance = record->tier1 && record->lai_white_balance_enabled;
        state.blackAndWhite = record->black_and_white_enabled;
    }
    return state;
}

// --- The ML runs --------------------------------------------------------------------------

int KVAutoDevelopCtrlr::runWithProgress(const QString& inTitle, bool inCrop)
{
    // This reference keeps the record alive when the target changes while the dialog is up; the
    // plain pointer given to the computation depends on it.
    const HXRef<KVDevelopPhoto> photo = mCurrentPhoto;
    if (!photo) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HX_CHECK(requireLink());
    KVPluginAPI* link = mPluginAPI;
    KVDevelopPhoto* record = photo.get();
    KVDatabase* const store = mDatabase;
    // The computations report no progress: the dialog shows its title only.
    mBusyRecord = record;
    const int computed = KVUtils::runFunctionWithProgress(inTitle, mMainWindow, [link, record, inCrop](HalvexProgressMgr*) {
        if (inCrop) {
            KVComputeCrop crop(link);
            return crop.compute({record});
        }
        KVComputeLAI tone(link);
        return tone.compute({record});
    });
    // Cleared ahead of the returns below, so that no failure leaves host reports about the record
    // blocked.
    mBusyRecord = nullptr;
    // Another catalog connected meanwhile: the record is the old catalog's and is stored nowhere.
    if (mDatabase != store) {
        HXLog(HXLogLevel::Info, QStringLiteral("The catalog changed during the computation of %1; nothing stored")
                                    .arg(record->photo_id));
        return kHXStatusCancelled;
    }
    // What was computed is kept, also when a later step failed.
    const int saved = save(record);
    HX_CHECK(computed);
    HX_CHECK(saved);
    // An OK status does not prove a result, so the record itself is asked: the crop by its flag,
    // tone and colour by hasCurrentResults.
    if (inCrop ? !record->auto_crop_level_computed : !record->hasCurrentResults()) {
        // No pixels came back for the photo: nothing to send.
        HX_LOG_STATUS(kHXStatusNotFound);
        return kHXStatusNotFound;
    }
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::runLAICurrentPhotoWithProgress()
{
    HX_CHECK(runWithProgress(tr("Creating Auto Tone & Color Data"), false));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::runAutoCropLevelCurrentPhotoWithProgress()
{
    HX_CHECK(runWithProgress(tr("Creating Crop and Level Data"), true));
    return kHXStatusOK;
}

// --- Auto tone and white balance ----------------------------------------------------------

int KVAutoDevelopCtrlr::sendSwitch(KVDevelopPhoto* ioRecord, const KVDevelopPhoto& inBefore, bool inStore,
                                   bool inWhiteBalance)
{
    KVStyleSettings settings;
    if (!inWhiteBalance && ioRecord->lai_tone_enabled) {
        ioRecord->applyTone(settings);
    } else if (!inWhiteBalance) {
        ioRecord->applyToneOff(settings);
    } else if (ioRecord->lai_white_balance_enabled) {
        ioRecord->applyWhiteBalance(settings);
    } else {
        // Off needs values too: the host would otherwise keep the automatic ones, so the record's
        // default temperature and tint are sent.
        settings.setTemperature(ioRecord->default_temperature);
        settings.setTint(ioRecord->default_tint);
        settings.setRaw(ioRecord->tier1);
    }
    const int status = sendSettings(settings);
    if (status != kHXStatusOK) {
        // The record must not claim a state the host refused. A preview has stored nothing, so
        // only the record in memory goes back.
        restore(ioRecord, inBefore, inStore);
        HX_LOG_STATUS(status);
        return status;
    }
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::setSwitch(bool inWhiteBalance, bool inOn)
{
    const HXRef<KVDevelopPhoto> photo = mCurrentPhoto;
    if (!photo)
        return kHXStatusOK;
    HX_CHECK(requireLink());
    if (inOn && !photo->hasCurrentResults()) {
        HX_CHECK(runLAICurrentPhotoWithProgress());
        // On a changed target the results stay stored, but the switch keeps its old value and
        // nothing is sent.
        HX_CHECK(stillCurrent(photo.get()));
    }
    // Copied after the computation, so that undoing a refused send keeps the new results.
    const KVDevelopPhoto before = *photo;
    if (inWhiteBalance) {
        // White balance leaves the biases alone.
        photo->lai_white_balance_enabled = inOn;
    } else {
        photo->lai_tone_enabled = inOn;
        photo->setBiasesForTone(inOn);
    }
    HX_CHECK(sendSwitch(photo.get(), before, true, inWhiteBalance));
    HX_CHECK(save(photo.get()));
    emit laiChanged();
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::setAutoTone(bool inOn)
{
    HX_CHECK(setSwitch(false, inOn));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::setAutoWhiteBalance(bool inOn)
{
    HX_CHECK(setSwitch(true, inOn));
    return kHXStatusOK;
}

// With inStore false the amount reaches the record and, when the feature is on, the host, but not
// the database. Neither form computes results or emits laiChanged.
int KVAutoDevelopCtrlr::changeAmount(bool inWhiteBalance, float inAmount, bool inStore)
{
    const HXRef<KVDevelopPhoto> photo = mCurrentPhoto;
    if (!photo)
        return kHXStatusOK;
    HX_CHECK(requireLink());
    const KVDevelopPhoto before = *photo;
    (inWhiteBalance ? photo->lai_white_balance_amount : photo->lai_tone_amount) = inAmount;
    // A switched-off feature keeps its amount for when it is switched on; the photo in the
    // host stays as the switch says.
    if (inWhiteBalance ? photo->lai_white_balance_enabled : photo->lai_tone_enabled)
        HX_CHECK(sendSwitch(photo.get(), before, inStore, inWhiteBalance));
    if (inStore)
        HX_CHECK(save(photo.get()));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::previewAutoToneAmount(float inAmount)
{
    HX_CHECK(changeAmount(false, inAmount, false));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::setAutoToneAmount(float inAmount)
{
    HX_CHECK(changeAmount(false, inAmount, true));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::previewAutoWhiteBalanceAmount(float inAmount)
{
    HX_CHECK(changeAmount(true, inAmount, false));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::setAutoWhiteBalanceAmount(float inAmount)
{
    HX_CHECK(changeAmount(true, inAmount, true));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::toggleAutoTone()
{
    if (!mCurrentPhoto)
        return kHXStatusOK;
    HX_CHECK(setAutoTone(!mCurrentPhoto->lai_tone_enabled));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::toggleAutoWB()
{
    if (!mCurrentPhoto)
        return kHXStatusOK;
    HX_CHECK(setAutoWhiteBalance(!mCurrentPhoto->lai_white_balance_enabled));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::availableModels(QList<QPair<QString, int>>& outModels)
{
    HX_CHECK(KVComputeLAI::availableModels(outModels));
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::setModelVersion(int inVersion)
{
    // Set before the photo is looked at, so the choice also holds when no photo is open now.
    gAutoDevelopModelVersion = inVersion;
    const HXRef<KVDevelopPhoto> photo = mCurrentPhoto;
    if (!photo)
        return kHXStatusOK;
    // With results of version 3, choosing 3 returns and choosing 4 computes anew. A photo without
    // results goes on to the switches, where setSwitch computes them if one is on.
    if (photo->lai_computed) {
        if (inVersion == photo->auto_develop_model_version)
            return kHXStatusOK;
        HX_CHECK(runLAICurrentPhotoWithProgress());
        HX_CHECK(stillCurrent(photo.get()));
        photo->setBiasesForTone(true);
    }
    // The switches are already on; setting them again sends the values of the new results and
    // stores the record. With both off, the new results wait in the record.
    if (photo->lai_tone_enabled)
        HX_CHECK(setAutoTone(true));
    if (photo->lai_white_balance_enabled)
        HX_CHECK(setAutoWhiteBalance(true));
    return kHXStatusOK;
}

// --- Crop and level -----------------------------------------------------------------------

int KVAutoDevelopCtrlr::sendCrop(KVDevelopPhoto* ioRecord, const KVDevelopPhoto& inBefore)
{
    // The full frame at angle 0 means no crop, and is what the host gets when the switch is off.
    double left = 0.0, top = 0.0, right = 1.0, bottom = 1.0, angle = 0.0;
    if (ioRecord->auto_crop_level_enabled)
        ioRecord->hostCropRect(left, top, right, bottom, angle);
    const int status = mPluginAPI->setCrop(left, top, right, bottom, angle);
    if (status != kHXStatusOK) {
        restore(ioRecord, inBefore, true);
        HX_LOG_STATUS(status);
        return status;
    }
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::setAutoCropLevel(bool inOn)
{
    const HXRef<KVDevelopPhoto> photo = mCurrentPhoto;
    if (!photo)
        return kHXStatusOK;
    HX_CHECK(requireLink());
    // A database that cannot be written ends the command here, before a computation or a change in
    // the host.
    HX_CHECK(save(photo.get()));
    if (inOn && !photo->auto_crop_level_computed) {
        HX_CHECK(runAutoCropLevelCurrentPhotoWithProgress());
        HX_CHECK(stillCurrent(photo.get()));
    }
    // Off keeps the computed crop in the record for the next time.
    const KVDevelopPhoto before = *photo;
    photo->auto_crop_level_enabled = inOn;
    HX_CHECK(sendCrop(photo.get(), before));
    HX_CHECK(save(photo.get()));
    emit laiChanged();
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::setCropAspectRatio(int inIndex)
{
    const HXRef<KVDevelopPhoto> photo = mCurrentPhoto;
    if (!photo)
        return kHXStatusOK;
    if (!kCropAspectRatios.contains(inIndex)) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HX_CHECK(requireLink());
    // Copied before the computation, unlike in setAutoCropLevel, so that a failure brings back the
    // old ratio together with its crop and computed flag.
    const KVDevelopPhoto before = *photo;
    // Choosing the same ratio again keeps its crop. A new one makes the crop stale, but with the
    // switch off the computation waits until setAutoCropLevel turns it on.
    if (inIndex != photo->auto_crop_aspect_ratio) {
        photo->auto_crop_aspect_ratio = inIndex;
        photo->auto_crop_level_computed = false;
    }
    // The status is carried along rather than returned at once, because the chosen ratio is
    // remembered below even when this photo could not be changed.
    int status = kHXStatusOK;
    if (photo->auto_crop_level_enabled && !photo->auto_crop_level_computed) {
        status = runAutoCropLevelCurrentPhotoWithProgress();
        if (status == kHXStatusOK)
            status = stillCurrent(photo.get());
        // sendCrop undoes its own failure; the else branch covers a failed computation or a
        // changed target.
        if (status == kHXStatusOK)
            status = sendCrop(photo.get(), before);
        else
            restore(photo.get(), before, true);
    }
    if (status == kHXStatusOK) {
        status = save(photo.get());
        if (status == kHXStatusOK)
            emit laiChanged();
    }
    // New records start with the ratio chosen last.
    gCropAspectRatio = inIndex;
    KVSettings::sharedInstance()->setValue(kKVSettingCropAspectRatio, inIndex);
    HX_LOG_STATUS(status);
    return status;
}

// --- Reset and Sync Selected --------------------------------------------------------------

int KVAutoDevelopCtrlr::syncSettingsToSelected()
{
    const HXRef<KVDevelopPhoto> photo = mCurrentPhoto;
    if (!photo)
        return kHXStatusOK;
    HX_CHECK(requireLink());
    KVApplyLAIBatch batch(mPluginAPI, mDatabase, mMainWindow);
    // Every group reads the source while the GUI thread waits: the host's reports of it wait.
    mBusyRecord = photo.get();
    const int status = batch.runBatchLAISelectedPhotosWithProgress(KVApplyLAIParams{photo});
    // Cleared before the status is checked, so a failed sync does not shut out later host reports.
    mBusyRecord = nullptr;
    HX_CHECK(status);
    return kHXStatusOK;
}

void KVAutoDevelopCtrlr::syncSettings()
{
    if (mCurrentPhoto)
        HX_LOG_STATUS(syncSettingsToSelected());
}
