// The develop and mask commands: pushes to the target photo, styles, default white balance,
// batch sync, crop and the asynchronous query of a photo's develop settings.

#include "FakeHostCommands.h"

#include "FakeCatalog.h"
#include "FakeCatalogState.h"
#include "FakePhotoQuery.h"
#include "FakePhotoRecords.h"
#include "FakePresets.h"

#include <QJsonArray>
#include <QUuid>

namespace fakelr {

namespace {

// Registers the host commands that change or read a photo's develop record. Each handler parses
// its JSON request and works on the record through the small helpers below, which take the record
// by reference. Edits go through the catalog state's editPhotos, so one command makes at most one
// undo step, however many helpers run inside it. Commands that can refuse do so before they edit,
// leaving the photo as it was. JSON values are copies, so a changed array or object takes effect
// only once it is inserted back into its parent.
const QString kMasks = QStringLiteral("masks");
const QString kMaskUuid = QStringLiteral("mask_uuid");
const QString kSettings = QStringLiteral("develop_settings");
const QStringList kWhiteBalanceKeys = {QStringLiteral("Temperature"), QStringLiteral("Tint"),
                                       QStringLiteral("IncrementalTemperature"), QStringLiteral("IncrementalTint"),
                                       QStringLiteral("WhiteBalance")};

// Returns QJsonValue rather than QJsonObject because a handler lambda deduces one return type from
// all its returns; for the same reason the handlers wrap their successful answers in QJsonValue.
QJsonValue errorMessage(const QString& inText)
{
    return QJsonObject{{QStringLiteral("error_message"), inText}};
}

// A value that is missing or not an array gives an empty list, so optional request members need no
// check by the caller.
QStringList stringList(const QJsonValue& inValue)
{
    QStringList list;
    for (const QJsonValue& value : inValue.toArray())
        list.append(value.toString());
    return list;
}

// Mask ids are compared as plain, case-sensitive strings, so the form made here (upper case, no
// braces) is the one later requests have to send back.
QString freshUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The host holds a mask's amount as its "local_Amount", 100 for full strength (0 to 200), which
// is what a slider push sends. Kavora's mask entries carry the amount as a fraction (1.0 for
// full strength): an entry's amount is kept a hundred times over. An entry without one is a
// mask at full strength.
double hostAmount(const QJsonObject& inEntry)
{
    // For example 0.35 is kept as 35 and 2.0 as 200. A member that is not a number also falls back
    // to 1.0, giving 100.
    return inEntry.value(QStringLiteral("mask_amount")).toDouble(1.0) * 100.0;
}

// A mask entry as the host keeps it, and as it answers it (without the amount).
QJsonObject storedMask(const QJsonObject& inEntry, const QString& inUuid)
{
    // The id comes from the caller, not from the entry. A missing preset or name is stored as an
    // empty string and a missing type as 0, so each stored mask has all five members.
    return QJsonObject{{QStringLiteral("preset_uuid"), inEntry.value(QStringLiteral("preset_uuid")).toString()},
                       {kMaskUuid, inUuid},
                       {QStringLiteral("mask_name"), inEntry.value(QStringLiteral("mask_name")).toString()},
                       {QStringLiteral("mask_type"), inEntry.value(QStringLiteral("mask_type")).toInt()},
                       {QStringLiteral("mask_amount"), hostAmount(inEntry)}};
}

// Takes its argument by value: the amount is dropped from the copy, while the mask in the record
// keeps it.
QJsonObject answeredMask(QJsonObject inStored)
{
    inStored.remove(QStringLiteral("mask_amount"));
    return inStored;
}

// Rebuilds the array from the masks that stay, in their old order. Ids the photo does not have are
// ignored, and an empty id list keeps everything.
void removeMasks(QJsonObject& ioRecord, const QStringList& inMaskIds)
{
    QJsonArray kept;
    for (const QJsonValue& mask : ioRecord.value(kMasks).toArray()) {
        if (!inMaskIds.contains(mask.toObject().value(kMaskUuid).toString()))
            kept.append(mask);
    }
    ioRecord.insert(kMasks, kept);
}

// The photo's mask inMaskId takes the amount (on the host's scale); false when it has none.
bool setMaskAmount(QJsonObject& ioRecord, const QString& inMaskId, double inAmount)
{
    QJsonArray masks = ioRecord.value(kMasks).toArray();
    for (int i = 0; i < masks.size(); ++i) {
        QJsonObject mask = masks.at(i).toObject();
        // An empty id means no mask is selected or no slot matched. Without this test it would
        // equal the id of a stored mask that has no "mask_uuid", since that reads as an empty
        // string.
        if (inMaskId.isEmpty() || mask.value(kMaskUuid).toString() != inMaskId)
            continue;
        mask.insert(QStringLiteral("mask_amount"), inAmount);
        // The mask and the array are both copies, so the change is written back in two steps: the
        // mask into the array, then the array into the record.
        masks.replace(i, mask);
        ioRecord.insert(kMasks, masks);
        return true;
    }
    return false;
}

// Adds a mask made from inEntry, or gives the photo's mask of inExistingUuid the entry's amount
// when it has one; returns the mask as stored.
QJsonObject putMask(QJsonObject& ioRecord, const QJsonObject& inEntry, const QString& inExistingUuid)
{
    // Finding the mask and changing it are one step: true means it exists and now has the entry's
    // amount. Its preset, name and type stay as stored, even where the entry differs. The loop
    // then reads the mask back in its updated form.
    if (setMaskAmount(ioRecord, inExistingUuid, hostAmount(inEntry))) {
        for (const QJsonValue& mask : ioRecord.value(kMasks).toArray()) {
            if (mask.toObject().value(kMaskUuid).toString() == inExistingUuid)
                return mask.toObject();
        }
    }
    // A new mask always gets an id of its own, whatever the request carried.
    const QJsonObject mask = storedMask(inEntry, freshUuid());
    QJsonArray masks = ioRecord.value(kMasks).toArray();
    masks.append(mask);
    ioRecord.insert(kMasks, masks);
    return mask;
}

void mergeSettings(QJsonObject& ioRecord, const QJsonObject& inValues)
{
    // Works on a copy of the settings and puts it back, so develop settings end up as an object in
    // the record even if there were none.
    QJsonObject settings = ioRecord.value(kSettings).toObject();
    FakePhotoRecords::mergeSettings(settings, inValues);
    ioRecord.insert(kSettings, settings);
}

// The keys are removed, not set to zero, so the record afterwards holds no white balance of its
// own; the other settings are left alone.
void resetWhiteBalance(QJsonObject& ioRecord)
{
    QJsonObject settings = ioRecord.value(kSettings).toObject();
    for (const QString& key : kWhiteBalanceKeys)
        settings.remove(key);
    ioRecord.insert(kSettings, settings);
}

void applyCrop(QJsonObject& ioRecord, const QJsonObject& inRequest)
{
    // An absent rectangle becomes the whole photo (0, 0, 1, 1) and an absent angle 0, so a request
    // without these members clears an earlier crop. Edges are fractions of the photo's width and
    // height and are stored as sent.
    const QJsonObject rect = inRequest.value(QStringLiteral("crop_rect")).toObject();
    ioRecord.insert(QStringLiteral("crop_rect"),
                    QJsonObject{{QStringLiteral("left"), rect.value(QStringLiteral("left")).toDouble(0)},
                                {QStringLiteral("top"), rect.value(QStringLiteral("top")).toDouble(0)},
                                {QStringLiteral("right"), rect.value(QStringLiteral("right")).toDouble(1)},
                                {QStringLiteral("bottom"), rect.value(QStringLiteral("bottom")).toDouble(1)}});
    ioRecord.insert(QStringLiteral("crop_angle"), inRequest.value(QStringLiteral("crop_angle")).toDouble());
}

// A preset the request names that the host does not have; empty when all are there.
QString missingPreset(const QJsonArray& inMasks, const QStringList& inPresetUuids, const QStringList& inOmitted)
{
    // The presets listed directly are looked up first, then those the masks name; the first one
    // without a name is reported and the search ends there.
    QStringList wanted = inPresetUuids;
    for (const QJsonValue& mask : inMasks)
        wanted.append(mask.toObject().value(QStringLiteral("preset_uuid")).toString());
    for (const QString& uuid : wanted) {
        if (FakePresets::nameOf(uuid, inOmitted).isEmpty())
            return uuid;
    }
    return QString();
}

void applyPresets(QJsonObject& ioRecord, const QStringList& inPresetUuids, const QStringList& inOmitted)
{
    // The list is a running log of preset names: it grows with every use, repeats included. Three
    // names also change the record; the others are just logged. Presets act in list order, so with
    // BlackAndWhiteOn followed by BlackAndWhiteOff the photo ends with black and white off.
    QJsonArray applied = ioRecord.value(QStringLiteral("applied_presets")).toArray();
    for (const QString& uuid : inPresetUuids) {
        const QString name = FakePresets::nameOf(uuid, inOmitted);
        applied.append(name);
        if (name == QLatin1String("BlackAndWhiteOn"))
            ioRecord.insert(QStringLiteral("black_and_white_enabled"), true);
        else if (name == QLatin1String("BlackAndWhiteOff"))
            ioRecord.insert(QStringLiteral("black_and_white_enabled"), false);
        else if (name == QLatin1String("DefaultWB"))
            resetWhiteBalance(ioRecord);
    }
    ioRecord.insert(QStringLiteral("applied_presets"), applied);
}

// Runs inChange as one undoable edit of the target photo; false when there is none.
bool editTarget(FakeCommandContext& io, const QString& inEditName, const std::function<void(QJsonObject&)>& inChange)
{
    // The target id can be empty or name no photo of the catalog, so it is looked up before the
    // edit; without a photo no undo step is made and the changed flag stays as it was.
    const QString target = io.state.targetPhotoId();
    if (!io.catalog.find(target))
        return false;
    io.state.editPhotos(inEditName, {target}, [&inChange](const QString&, QJsonObject& ioRecord) { inChange(ioRecord); });
    io.stateChanged = true;
    return true;
}

} // namespace

void FakeHostCommands::addDevelopCommands()
{
    add(QStringLiteral("set_target_photo_settings_develop"), Way::WriteOnly,
        [](const QJsonObject& inRequest, FakeCommandContext& io) {
            // A copy of the request's settings, because the amount is taken out of it below and
            // must not be merged as a photo-wide develop setting.
            QJsonObject values = inRequest.value(QStringLiteral("develop_settings")).toObject();
            // A mask's amount is pushed as "local_Amount" and belongs to the selected mask.
            const QJsonValue amount = values.take(QStringLiteral("local_Amount"));
            // Empty when no mask is selected; a pushed amount is then dropped while the other
            // settings still go in. The amount is already on the host's scale, so a push of 50 is
            // stored as 50, without the conversion mask entries go through.
            const QString maskId = io.state.selectedMaskId();
            editTarget(io, QStringLiteral("develop"), [&](QJsonObject& ioRecord) {
                mergeSettings(ioRecord, values);
                if (amount.isDouble())
                    setMaskAmount(ioRecord, maskId, amount.toDouble());
            });
            return QJsonValue();
        });

    add(QStringLiteral("select_mask_develop"), Way::WriteOnly, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        // The id is not checked against the target's masks. A later amount push looks it up and
        // changes nothing if the target has no such mask.
        io.state.setSelectedMaskId(inRequest.value(QStringLiteral("mask_id")).toString());
        io.stateChanged = true;
        return QJsonValue();
    });

    add(QStringLiteral("delete_mask_develop"), Way::WriteOnly, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        const QString maskId = inRequest.value(QStringLiteral("mask_id")).toString();
        editTarget(io, QStringLiteral("delete_mask"), [&maskId](QJsonObject& ioRecord) { removeMasks(ioRecord, {maskId}); });
        // The selection must not go on naming the deleted mask; a selection of another mask is
        // kept.
        if (io.state.selectedMaskId() == maskId)
            io.state.setSelectedMaskId(QString());
        return QJsonValue();
    });

    add(QStringLiteral("reset_all_develop_adjustments"), Way::WriteOnly, [](const QJsonObject&, FakeCommandContext& io) {
        // Five members are overwritten with those of a default record, and everything else stays,
        // including the log of applied presets. Taking them from defaultPhotoRecord keeps a reset
        // photo equal to one never edited in these members.
        editTarget(io, QStringLiteral("reset_all"), [](QJsonObject& ioRecord) {
            const QJsonObject fresh = FakeCatalogState::defaultPhotoRecord();
            // Grades and the look are not develop adjustments.
            for (const char* key : {"develop_settings", "masks", "crop_rect", "crop_angle", "black_and_white_enabled"})
                ioRecord.insert(QLatin1String(key), fresh.value(QLatin1String(key)));
        });
        // The reset leaves the photo without masks, so no mask can stay selected.
        io.state.setSelectedMaskId(QString());
        return QJsonValue();
    });

    add(QStringLiteral("apply_style"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        const QJsonArray masks = inRequest.value(QStringLiteral("mask_array")).toArray();
        const QStringList presets = stringList(inRequest.value(QStringLiteral("preset_uuids")));
        // Checked before the edit, so a style with one missing preset changes nothing instead of
        // being half applied.
        const QString missing = missingPreset(masks, presets, io.omittedPresets);
        if (!missing.isEmpty())
            return errorMessage(QStringLiteral("the preset %1 is not installed").arg(missing));
        QJsonArray answered;
        // The order matters. Presets follow the settings, so DefaultWB strips a Temperature that
        // the same request has just merged. Removals come before the masks, so an entry whose id
        // is also in "masks_to_remove" is added anew under a fresh id rather than updated.
        const bool done = editTarget(io, QStringLiteral("apply_style"), [&](QJsonObject& ioRecord) {
            mergeSettings(ioRecord, inRequest.value(QStringLiteral("settings")).toObject());
            applyPresets(ioRecord, presets, io.omittedPresets);
            removeMasks(ioRecord, stringList(inRequest.value(QStringLiteral("masks_to_remove"))));
            for (const QJsonValue& entry : masks) {
                const QJsonObject mask = entry.toObject();
                // One answer per entry, in request order: this is how the caller learns the ids
                // given to new masks, since an id sent for a mask the photo lacks is not kept.
                answered.append(answeredMask(putMask(ioRecord, mask, mask.value(kMaskUuid).toString())));
            }
            if (inRequest.value(QStringLiteral("apply_crop")).toBool())
                applyCrop(ioRecord, inRequest);
        });
        if (!done)
            return errorMessage(QStringLiteral("there is no target photo"));
        return QJsonValue(QJsonObject{{QStringLiteral("mask_array"), answered}});
    });

    add(QStringLiteral("apply_default_wb"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        const QString preset = inRequest.value(QStringLiteral("preset_uuid")).toString();
        // An unknown or omitted preset has an empty name, so this one comparison refuses both a
        // preset that is not there and one of another kind.
        if (FakePresets::nameOf(preset, io.omittedPresets) != QLatin1String("DefaultWB"))
            return errorMessage(QStringLiteral("the preset \"%1\" is not the default white balance preset").arg(preset));
        QStringList uuids;
        QString error;
        if (!FakePhotoQuery::resolve(inRequest.value(QStringLiteral("which_photos_desc")), io.catalog, io.state, &uuids, &error))
            return errorMessage(error);
        // A description that resolves to no photos still succeeds, but must not leave an empty
        // step on the undo stack. Otherwise all the photos change in a single step.
        if (!uuids.isEmpty()) {
            io.state.editPhotos(QStringLiteral("apply_default_wb"), uuids,
                                [&preset, &io](const QString&, QJsonObject& ioRecord) { applyPresets(ioRecord, {preset}, io.omittedPresets); });
            io.stateChanged = true;
        }
        return QJsonValue(QJsonObject());
    });

    add(QStringLiteral("batch_photo_settings_database"), Way::Synchronous,
        [](const QJsonObject& inRequest, FakeCommandContext& io) {
            const QString source = inRequest.value(QStringLiteral("src_photo_uuid")).toString();
            const QString destination = inRequest.value(QStringLiteral("dst_photo_uuid")).toString();
            // The source only has to exist: its record is not read, and the settings and masks to
            // copy come from the request itself.
            if (!io.catalog.find(source) || !io.catalog.find(destination))
                return errorMessage(QStringLiteral("unknown source or destination photo"));
            const QJsonArray sourceMasks = inRequest.value(QStringLiteral("src_mask_array")).toArray();
            const QString missing = missingPreset(sourceMasks, {}, io.omittedPresets);
            if (!missing.isEmpty())
                return errorMessage(QStringLiteral("the preset %1 is not installed").arg(missing));
            // The destination's own mask of each slot, as Kavora knows it.
            QHash<int, QString> destinationSlots;
            // Keyed by mask type; if two entries share a type, the later one replaces the earlier.
            for (const QJsonValue& entry : inRequest.value(QStringLiteral("dst_mask_array")).toArray())
                destinationSlots.insert(entry.toObject().value(QStringLiteral("mask_type")).toInt(),
                                        entry.toObject().value(kMaskUuid).toString());
            QJsonArray answered;
            // Edits the photo named in the request, which need not be the target, so it does not
            // go through editTarget. Both photos were checked above.
            io.state.editPhotos(QStringLiteral("batch_sync"), {destination}, [&](const QString&, QJsonObject& ioRecord) {
                mergeSettings(ioRecord, inRequest.value(QStringLiteral("settings")).toObject());
                removeMasks(ioRecord, stringList(inRequest.value(QStringLiteral("masks_to_remove"))));
                for (const QJsonValue& entry : sourceMasks) {
                    const QJsonObject mask = entry.toObject();
                    // With slot 3 holding mask M, a source mask of type 3 and amount 0.5 leaves M
                    // its id and sets it to 50. A type without a slot yields an empty id, and
                    // putMask then adds a new mask.
                    const QString existing = destinationSlots.value(mask.value(QStringLiteral("mask_type")).toInt());
                    answered.append(answeredMask(putMask(ioRecord, mask, existing)));
                }
                if (inRequest.value(QStringLiteral("apply_crop")).toBool())
                    applyCrop(ioRecord, inRequest);
            });
            io.stateChanged = true;
            // The answer is the bare array of masks in the order of "src_mask_array", not an
            // object with a "mask_array" member as apply_style gives.
            return QJsonValue(answered);
        });

    add(QStringLiteral("update_ai_settings"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        QStringList uuids;
        for (const QString& uuid : stringList(inRequest.value(QStringLiteral("photo_ids")))) {
            // Unknown ids are skipped without an error and repeated ones count once: for A, A and
            // an unknown X, only A is edited, and its counter rises by one.
            if (io.catalog.find(uuid) && !uuids.contains(uuid))
                uuids.append(uuid);
        }
        if (!uuids.isEmpty()) {
            io.state.editPhotos(QStringLiteral("update_ai_settings"), uuids, [](const QString&, QJsonObject& ioRecord) {
                // A record without the counter reads as 0, so the first update stores 1. The
                // counter is part of the record, so undo takes it back too.
                ioRecord.insert(QStringLiteral("ai_settings_updates"), ioRecord.value(QStringLiteral("ai_settings_updates")).toInt() + 1);
            });
            io.stateChanged = true;
        }
        return QJsonValue(QJsonObject());
    });

    add(QStringLiteral("set_crop"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        // The crop is applied unconditionally here; the "apply_crop" switch belongs to the style
        // and batch commands, which carry a crop among other changes.
        if (!editTarget(io, QStringLiteral("set_crop"), [&inRequest](QJsonObject& ioRecord) { applyCrop(ioRecord, inRequest); }))
            return errorMessage(QStringLiteral("there is no target photo"));
        return QJsonValue(QJsonObject());
    });

    add(QStringLiteral("get_all_photo_settings_database"), Way::Asynchronous,
        [](const QJsonObject& inRequest, FakeCommandContext& io) {
            // Reads without editing, so no undo step is made. The answer joins two sources: the
            // catalog's entry for the photo and the state's record, where members never written
            // have their defaults.
            const FakePhoto* photo = io.catalog.find(inRequest.value(QStringLiteral("photo_id")).toString());
            if (!photo)
                return errorMessage(QStringLiteral("unknown photo"));
            return QJsonValue(QJsonObject{
                {QStringLiteral("raw_photo_settings"), FakePhotoRecords::rawPhotoSettings(*photo, io.state.photo(photo->uuid))}});
        },
        QStringLiteral("get_all_photo_settings_database_completed"));
}

} // namespace fakelr
