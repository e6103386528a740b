/*
 * Takes one group of destination photos from bare ids to synced photos on a pool thread. run
 * primes a develop record per photo, computes the results that are lacking, then sends and stores
 * one request per photo; a failure skips the later stages, but the done callback still runs.
 * Priming fills the id list and the record table that the later stages work from. Permits from
 * semaphores shared with the other groups limit how many load pixels or do other work at once. The
 * semaphores and the done callback must be set before the group is started.
 */
#include "KVApplyLAIBatchGroup.h"

#include "KVComputeCrop.h"
#include "KVComputeLAI.h"

#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/PluginAPI/KVSelectedPhotosResult.h"
#include "Common/App/PluginAPI/KVWhichPhotosDesc.h"
#include "Common/App/Support/KVDatabase.h"
#include "Common/App/Support/KVLightRoomPresetMgr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXQtPath.h"

#include <QElapsedTimer>
#include <QSemaphore>

namespace {

KVWhichPhotosDesc listedPhotos(const QStringList& inIds)
{
    KVWhichPhotosDesc desc;
    desc.which_photos = KVWhichPhotosDesc::kPhotoIds;
    desc.photo_ids = inIds;
    return desc;
}

QStringList toList(const std::vector<QString>& inIds)
{
    return QStringList(inIds.begin(), inIds.end());
}

// Holds one permit from a successful acquire to the end of the scope.
class Permit {
public:
    // Blocks until a permit is taken or the link is lost, so the caller must look at status()
    // before doing the guarded work.
    Permit(QSemaphore& ioSemaphore, const KVPluginAPI* inLink)
        : mSemaphore(ioSemaphore), mStatus(KVApplyLAIBatchGroup::acquirePermit(ioSemaphore, inLink))
    {
    }
    ~Permit()
    {
        // Releases only what was acquired: QSemaphore::release adds a permit even when none was
        // taken, which would raise the limit for the whole batch.
        if (mStatus == kHXStatusOK)
            mSemaphore.release();
    }
    // A copy would release the same permit a second time.
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    int status() const { return mStatus; }

private:
    QSemaphore& mSemaphore;
    const int mStatus;
};

} // namespace

KVApplyLAIBatchGroup::KVApplyLAIBatchGroup(KVPluginAPI* inPluginAPI, KVDatabase* inDatabase,
                                           const KVApplyLAIParams& inParams)
    : mPluginAPI(inPluginAPI), mParams(inParams), mDatabase(inDatabase)
{
    // The done callback deletes the group, so the pool must not delete it as well once run
    // returns.
    setAutoDelete(false);
}

KVApplyLAIBatchGroup::~KVApplyLAIBatchGroup() = default;

void KVApplyLAIBatchGroup::setSemaphores(QSemaphore* inPixelSemaphore, QSemaphore* inWorkSemaphore)
{
    mPixelSemaphore = inPixelSemaphore;
    mWorkSemaphore = inWorkSemaphore;
}

int KVApplyLAIBatchGroup::acquirePermit(QSemaphore& ioSemaphore, const KVPluginAPI* inLink)
{
    // The link is checked before each try, so a lost or null link ends the wait even when a permit
    // is free. With slices of 200 ms, a link lost during a wait is noticed at the end of the
    // current slice.
    for (;;) {
        if (!inLink || !inLink->isConnected()) {
            HX_LOG_STATUS(kHXStatusServiceNotRunning);
            return kHXStatusServiceNotRunning;
        }
        if (ioSemaphore.tryAcquire(1, kPermitWaitSliceMs))
            return kHXStatusOK;
    }
}

void KVApplyLAIBatchGroup::logTiming(const char* inStage, qint64 inMilliseconds) const
{
    if (mLogTiming)
        HXLog(QStringLiteral("KVApplyLAIBatchGroup::%1 %2").arg(QLatin1String(inStage)).arg(inMilliseconds));
}

// Each stage runs only if the one before succeeded, and there is no early return, so the callback
// gets exactly one call with the first failure or with OK.
void KVApplyLAIBatchGroup::run()
{
    QElapsedTimer timer;
    timer.start();
    int status = primeBatch(mPhotoIds);
    if (status == kHXStatusOK)
        status = computeResults();
    if (status == kHXStatusOK)
        status = applySettings();
    HX_LOG_STATUS(status);
    logTiming("run", timer.elapsed());
    // The batch deletes the group in there: nothing may follow.
    mDone(this, status);
}

int KVApplyLAIBatchGroup::primeBatch(const std::vector<QString>& inIds)
{
    // run passes mPhotoIds itself as inIds, so the clear below would empty the input too; the copy
    // keeps the ids.
    const std::vector<QString> ids = inIds;
    mPhotoIds.clear();
    if (!mPixelSemaphore || !mWorkSemaphore || !mDatabase || !mParams.source) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    QElapsedTimer timer;
    timer.start();
    int status = kHXStatusOK;
    {
        // One work permit covers all of the priming, host calls and database reads included; the
        // end of this block gives it back before the status is returned.
        const Permit work(*mWorkSemaphore, mPluginAPI);
        status = work.status();
        if (status == kHXStatusOK)
            status = primeRecords(ids);
        logTiming("primeBatch", timer.elapsed());
    }
    HX_CHECK(status);
    return kHXStatusOK;
}

// Works in two passes over the ids: the first finds the photos that need the default white
// balance, the second builds the records from a single host query for the whole group. Nothing is
// written to the database here; a new record is first stored by applySettings, after the host has
// accepted its request.
int KVApplyLAIBatchGroup::primeRecords(const std::vector<QString>& inIds)
{
    // Photos Kavora knows nothing of get the default white balance first, so that the as-shot
    // values read below are the camera's.
    QStringList needDefaults;
    for (const QString& id : inIds) {
        HXRef<KVDevelopPhoto> stored;
        HX_CHECK(mDatabase->readDevelopPhoto(id, stored));
        // A photo with computed results or defaults already set is left alone, as its record holds
        // its default temperature and tint.
        if (!stored || (!stored->lai_computed && !stored->defaults_set))
            needDefaults.append(id);
    }
    // Never an empty list: the plug-in must not guess which photos to change.
    if (!needDefaults.isEmpty())
        HX_CHECK(mPluginAPI->applyDefaultWB(listedPhotos(needDefaults),
                                            KVLightRoomPresetMgr::shared().defaultWBPresetUuid()));
    // Must follow applyDefaultWB: the temperature and tint reported here become the defaults of a
    // new record, which fillRequest sends when white balance is off.
    auto infos = HXRef<KVSelectedPhotosResult>::make();
    HX_CHECK(mPluginAPI->getPhotosInfo(listedPhotos(toList(inIds)), infos.get()));

    for (const QString& id : inIds) {
        KVSelectedPhotoInfo info;
        if (!infos->getPhotoInfo(id, info))
            continue;
        const HXQtPath path(info.path);
        if (!path.isFile())
            continue;
        HXRef<KVDevelopPhoto> record;
        HX_CHECK(mDatabase->readDevelopPhoto(id, record));
        // Only a new record takes its values from the host's report; a stored one keeps the
        // defaults it already has.
        if (!record) {
            record = HXRef<KVDevelopPhoto>::make();
            record->photo_id = id;
            record->photo_path = info.path;
            record->default_temperature = info.temperature;
            record->default_tint = info.tint;
            record->defaults_set = true;
            record->tier1 = path.isRawPhoto();
            record->dimensions = info.dimensions;
            record->orientation = info.orientation;
        }
        // The record and the id go in together, so each id left in mPhotoIds has a non-null
        // record. computeResults and applySettings dereference the lookup without a check and rely
        // on this.
        mRecords.insert(id, record);
        mPhotoIds.push_back(id);
    }
    return kHXStatusOK;
}

int KVApplyLAIBatchGroup::computeResults()
{
    const KVDevelopPhoto& source = *mParams.source;
    // Only features switched on in the source are worth computing; with tone, white balance and
    // crop all off, the destinations need no results of their own.
    const bool toneOrColor = source.lai_tone_enabled || source.lai_white_balance_enabled;
    if (!toneOrColor && !source.auto_crop_level_enabled)
        return kHXStatusOK;
    // Plain pointers into mRecords, which owns the records and is not changed while the list is in
    // use. The one list serves both computations, so a photo that lacks only its crop is handed to
    // the tone computation too when that runs.
    QList<KVDevelopPhoto*> pending;
    for (const QString& id : mPhotoIds) {
        KVDevelopPhoto* record = mRecords.value(id).get();
        if ((source.lai_computed && !record->hasCurrentResults())
            || (source.auto_crop_level_computed && !record->auto_crop_level_computed))
            pending.append(record);
    }
    // Nothing to load or compute: no export of an empty list of photos.
    if (pending.isEmpty())
        return kHXStatusOK;

    KVComputeLAI tone(mPluginAPI);
    tone.setApplyDefaultWhiteBalance(false);   // primeBatch has done it
    KVComputeCrop crop(mPluginAPI);
    QElapsedTimer timer;
    if (toneOrColor) {
        timer.start();
        {
            // The pixel permit is given back before the work permit is requested. A group thus
            // never holds both, and another group can load its pixels while this one computes.
            const Permit pixels(*mPixelSemaphore, mPluginAPI);
            HX_CHECK(pixels.status());
            HX_CHECK(tone.loadPixels(pending));
        }
        // restart returns the time so far and begins the next measurement, so the inference figure
        // includes the wait for the work permit.
        logTiming("run loadPixels", timer.restart());
        {
            const Permit work(*mWorkSemaphore, mPluginAPI);
            HX_CHECK(work.status());
            HX_CHECK(tone.compute(pending));
        }
        logTiming("run lai inference", timer.elapsed());
    }
    if (source.auto_crop_level_enabled) {
        timer.start();
        {
            const Permit work(*mWorkSemaphore, mPluginAPI);
            HX_CHECK(work.status());
            HX_CHECK(crop.compute(pending));
        }
        logTiming("run crop inference", timer.elapsed());
    }
    return kHXStatusOK;
}

bool KVApplyLAIBatchGroup::addMasks(const KVDevelopPhoto& inSource, const KVDevelopPhoto& inDestination,
                                    KVBatchPhotoSettings& ioRequest)
{
    // Once one source mask goes in, the destination's AI masks need updating, whatever the
    // later rows remove.
    bool added = false;
    for (const KVLightRoomPresetDef& row : kMaskPresets) {
        // The row's index is both the slot number and the mask_type sent, which lets applySettings
        // put the masks in the reply back into the right slots.
        const KVDevelopMaskSlot& from = inSource.masks[size_t(row.index)];
        const KVDevelopMaskSlot& to = inDestination.masks[size_t(row.index)];
        if (!from.mask_id.isEmpty()) {
            KVMaskEntry entry;
            entry.preset_uuid = KVLightRoomPresetMgr::shared().presetUuid(row.key);
            entry.mask_uuid = from.mask_id;
            entry.mask_name = row.name;
            entry.mask_type = row.index;
            entry.mask_amount = from.amount;
            ioRequest.src_mask_array.append(entry);
            // The same entry goes into both arrays with only the mask id changed, so they stay
            // equal in length and entry i of one belongs to entry i of the other. The
            // destination's id is empty when it has no mask there. For example, with a source mask
            // in slot 0 only and destination masks in slots 0 and 2, slot 0 gives a pair, the mask
            // of slot 2 is listed for removal, and the result is true.
            entry.mask_uuid = to.mask_id;
            ioRequest.dst_mask_array.append(entry);
            added = true;
        } else if (!to.mask_id.isEmpty()) {
            ioRequest.masks_to_remove.append(to.mask_id);
        }
    }
    return added;
}

void KVApplyLAIBatchGroup::fillRequest(KVDevelopPhoto& ioDestination, KVBatchPhotoSettings& ioRequest) const
{
    const KVDevelopPhoto& source = *mParams.source;
    ioRequest.src_photo_uuid = source.photo_id;
    ioRequest.dst_photo_uuid = ioDestination.photo_id;
    // Without computed results the record has no tone or white balance of its own to apply, so the
    // request's settings stay as they are.
    if (ioDestination.lai_computed) {
        ioDestination.lai_white_balance_enabled = source.lai_white_balance_enabled;
        ioDestination.lai_tone_enabled = source.lai_tone_enabled;
        ioDestination.setBiasesForTone(source.lai_tone_enabled);
        if (source.lai_tone_enabled) {
            ioDestination.lai_tone_amount = source.lai_tone_amount;
            ioDestination.applyTone(ioRequest.settings);
        } else {
            ioDestination.applyToneOff(ioRequest.settings);
        }
        if (source.lai_white_balance_enabled) {
            ioDestination.lai_white_balance_amount = source.lai_white_balance_amount;
            ioDestination.applyWhiteBalance(ioRequest.settings);
        } else {
            // White balance off is sent as explicit values, the defaults kept in the record, so
            // that an earlier automatic setting in the host is replaced.
            ioRequest.settings.setTemperature(ioDestination.default_temperature);
            ioRequest.settings.setTint(ioDestination.default_tint);
            ioRequest.settings.setRaw(ioDestination.tier1);
        }
    }
    if (ioDestination.auto_crop_level_computed) {
        ioDestination.auto_crop_level_enabled = source.auto_crop_level_enabled;
        // Set also when the source's crop is off; the crop fields then keep the values a new
        // request starts with.
        ioRequest.apply_crop = true;
        if (source.auto_crop_level_enabled)
            ioDestination.hostCropRect(ioRequest.crop_left, ioRequest.crop_top, ioRequest.crop_right,
                                       ioRequest.crop_bottom, ioRequest.crop_angle);
    }
}

int KVApplyLAIBatchGroup::applySettings()
{
    const KVDevelopPhoto& source = *mParams.source;
    QElapsedTimer timer;
    timer.start();
    // Held for the whole loop, so no other group primes, computes or sends between two photos of
    // this one.
    const Permit work(*mWorkSemaphore, mPluginAPI);
    HX_CHECK(work.status());
    int status = kHXStatusOK;
    for (const QString& id : mPhotoIds) {
        KVDevelopPhoto& destination = *mRecords.value(id);
        KVBatchPhotoSettings request;
        fillRequest(destination, request);
        const bool masksAdded = addMasks(source, destination, request);
        QList<KVMaskEntry> masks;
        // The host comes first and the database last, so a request the host refuses is never
        // stored. If the fourth of ten fails here, the first three are sent and stored, the fourth
        // is not stored, and the other six are not touched.
        status = mPluginAPI->batchPhotoSettingsDatabase(request, masks);
        if (status != kHXStatusOK)
            break;
        // The host removed these; the slots are free again.
        for (KVDevelopMaskSlot& slot : destination.masks) {
            if (!slot.mask_id.isEmpty() && request.masks_to_remove.contains(slot.mask_id))
                slot = KVDevelopMaskSlot();
        }
        for (const KVMaskEntry& mask : masks) {
            // The type comes from the reply and indexes a fixed number of slots, so values outside
            // the range are skipped.
            if (mask.mask_type < 0 || mask.mask_type >= KVDevelopPhoto::kMaskSlots)
                continue;
            destination.masks[size_t(mask.mask_type)].mask_id = mask.mask_uuid;
            destination.masks[size_t(mask.mask_type)].amount = source.masks[size_t(mask.mask_type)].amount;
        }
        // Noted before the database write: the host already has the new masks, and they need
        // updating even if the write fails.
        if (masksAdded)
            mUpdateList.append(id);
        status = mDatabase->writeDevelopPhoto(&destination);
        if (status != kHXStatusOK)
            break;
    }
    HX_LOG_STATUS(status);
    logTiming("applySettings", timer.elapsed());
    return status;
}
