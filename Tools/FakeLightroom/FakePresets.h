#pragma once

// Kavora's develop presets as the plug-in installs them in the host: the names Kavora asks
// for, each with a stable uuid.

#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace fakelr {

class FakePresets
{
public:
    // Every preset name Kavora requires, in its order.
    static const QStringList& requiredNames();
    static QString uuidOf(const QString& inName);
    // The name of a preset uuid the host has (not omitted); empty otherwise.
    static QString nameOf(const QString& inUuid, const QStringList& inOmitted);
    // The "preset_infos" array of "get_kavora_presets": every required preset but inOmitted.
    static QJsonArray presetInfos(const QStringList& inOmitted);
};

} // namespace fakelr
