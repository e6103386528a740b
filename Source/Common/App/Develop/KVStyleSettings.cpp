/*
 * Stores develop settings by table key and translates them to the host's names only when they are
 * written out. Reading uses the table keys, writing the host names, and the raw flag changes just
 * the white balance part of the output. It must therefore be set before toJson is called.
 */
#include "KVStyleSettings.h"

#include "KVDevelopKeys.h"

#include "Common/App/Support/KVConstants.h"

#include "HXCore/HXLog.h"

// The named setters all go through setValue, so a second call for the same setting replaces the
// first value.
void KVStyleSettings::setExposure(double inValue) { setValue(kKVExposure, inValue); }
void KVStyleSettings::setContrast(double inValue) { setValue(kKVContrast, inValue); }
void KVStyleSettings::setHighlights(double inValue) { setValue(kKVHighlights, inValue); }
void KVStyleSettings::setShadows(double inValue) { setValue(kKVShadows, inValue); }
void KVStyleSettings::setWhites(double inValue) { setValue(kKVWhites, inValue); }
void KVStyleSettings::setBlacks(double inValue) { setValue(kKVBlacks, inValue); }
void KVStyleSettings::setTemperature(double inValue) { setValue(kKVTemperature, inValue); }
void KVStyleSettings::setTint(double inValue) { setValue(kKVTint, inValue); }
void KVStyleSettings::setVibrance(double inValue) { setValue(kKVVibrance, inValue); }
void KVStyleSettings::setSaturation(double inValue) { setValue(kKVSaturation, inValue); }

void KVStyleSettings::fromJson(const QJsonObject& inObject)
{
    // Walks the table rather than the object, which filters out foreign names. Settings already
    // held but absent from the object keep their values.
    for (const QString& key : kDevelopKeys.keys()) {
        const auto it = inObject.constFind(key);
        if (it != inObject.constEnd())
            setValue(key, it->toDouble(0.0));
    }
}

QJsonObject KVStyleSettings::toJson() const
{
    QJsonObject result;
    bool customWhiteBalance = false;
    for (auto it = mValues.constBegin(); it != mValues.constEnd(); ++it) {
        QString name = developKeyHostName(it.key());
        if (name.isEmpty()) {
            // Lightroom knows no setting without a name: a key outside the table is left out
            // rather than sent under "".
            HXLog(HXLogLevel::Debug, QStringLiteral("KVStyleSettings: no Lightroom name for \"%1\"; not sent").arg(it.key()));
            continue;
        }
        // The test is on the translated host name, not the table key. A tint of 10 on a non-raw
        // photo goes out as 10 under kKVIncrementalTint; on a raw photo the name stays kKVTint.
        if (!mRaw && name == kKVTemperature) {
            name = kKVIncrementalTemperature;
            customWhiteBalance = true;
        } else if (!mRaw && name == kKVTint) {
            name = kKVIncrementalTint;
            customWhiteBalance = true;
        }
        result.insert(name, it.value());
    }
    // Added once after the loop, whether temperature, tint or both were present.
    if (customWhiteBalance)
        result.insert(QStringLiteral("WhiteBalance"), QStringLiteral("Custom"));
    return result;
}
