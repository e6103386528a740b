#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One AI mask of a photo in Lightroom: created by applying one of Kavora's mask presets.
// Kavora fills the preset, name, type and amount; Lightroom reports the mask's own id once it
// has created it.
struct KVMaskEntry {
    QString preset_uuid;     // the Lightroom preset that creates the mask
    QString mask_uuid;       // Lightroom's id of the mask; empty until Lightroom reports it
    QString mask_name;       // the mask's name in Lightroom ("KV-Skin", ...)
    int mask_type = 0;       // the mask slot 0 to 7
    double mask_amount = 0.0;

    // All five keys.
    QJsonObject toJson() const;
    // The four texts and the type; a missing or mistyped member gives the empty text or 0.
    // The amount is not read: Lightroom's replies carry none that anybody uses.
    static KVMaskEntry fromJson(const QJsonObject& inObject);

    // One object per entry, in list order.
    static QJsonArray arrayToJson(const QList<KVMaskEntry>& inEntries);
    // Appends one entry per element, in array order; an element that is not an object gives an
    // entry with empty texts.
    static void arrayFromJson(const QJsonArray& inArray, QList<KVMaskEntry>& ioEntries);

    bool operator==(const KVMaskEntry& inOther) const
    {
        return preset_uuid == inOther.preset_uuid && mask_uuid == inOther.mask_uuid && mask_name == inOther.mask_name
               && mask_type == inOther.mask_type && mask_amount == inOther.mask_amount;
    }
};
