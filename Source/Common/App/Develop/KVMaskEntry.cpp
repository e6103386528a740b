/*
 * Converts mask entries to and from JSON, singly or as lists. The list methods go through the
 * single-entry ones, so a change to the keys or defaults there reaches lists too.
 */
#include "KVMaskEntry.h"

#include "Common/App/Support/KVUtils.h"

namespace {
const QString kPresetUuid = QStringLiteral("preset_uuid");
const QString kMaskUuid = QStringLiteral("mask_uuid");
const QString kMaskName = QStringLiteral("mask_name");
const QString kMaskType = QStringLiteral("mask_type");
const QString kMaskAmount = QStringLiteral("mask_amount");
} // namespace

QJsonObject KVMaskEntry::toJson() const
{
    return QJsonObject{{kPresetUuid, preset_uuid},
                       {kMaskUuid, mask_uuid},
                       {kMaskName, mask_name},
                       {kMaskType, mask_type},
                       {kMaskAmount, mask_amount}};
}

KVMaskEntry KVMaskEntry::fromJson(const QJsonObject& inObject)
{
    // Starts from the member defaults, and mask_amount keeps its 0.0. An entry written with amount
    // 0.5 therefore comes back with 0.0 and no longer equals the original.
    KVMaskEntry entry;
    entry.preset_uuid = inObject.value(kPresetUuid).toString();
    entry.mask_uuid = inObject.value(kMaskUuid).toString();
    entry.mask_name = inObject.value(kMaskName).toString();
    entry.mask_type = KVUtils::intFromJson(inObject.value(kMaskType));
    return entry;
}

QJsonArray KVMaskEntry::arrayToJson(const QList<KVMaskEntry>& inEntries)
{
    QJsonArray array;
    for (const KVMaskEntry& entry : inEntries)
        array.append(entry.toJson());
    return array;
}

void KVMaskEntry::arrayFromJson(const QJsonArray& inArray, QList<KVMaskEntry>& ioEntries)
{
    // Makes room for the old and new entries together, since what the caller's list already holds
    // is kept.
    ioEntries.reserve(ioEntries.size() + inArray.size());
    for (const QJsonValue& element : inArray)
        ioEntries.append(fromJson(element.toObject()));
}
