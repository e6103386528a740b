#pragma once

#include <QHash>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

// A set of develop settings: setting name (a key of the develop key table) to value, and
// whether the photo is a raw file, which decides how white balance goes to Lightroom.
class KVStyleSettings {
public:
    KVStyleSettings() = default;

    void setValue(const QString& inKey, double inValue) { mValues.insert(inKey, inValue); }
    void setExposure(double inValue);
    void setContrast(double inValue);
    void setHighlights(double inValue);
    void setShadows(double inValue);
    void setWhites(double inValue);
    void setBlacks(double inValue);
    void setTemperature(double inValue);
    void setTint(double inValue);
    void setVibrance(double inValue);
    void setSaturation(double inValue);

    bool contains(const QString& inKey) const { return mValues.contains(inKey); }
    double value(const QString& inKey, double inDefault = 0.0) const { return mValues.value(inKey, inDefault); }
    const QHash<QString, double>& values() const { return mValues; }
    bool isEmpty() const { return mValues.isEmpty(); }

    bool raw() const { return mRaw; }
    void setRaw(bool inRaw) { mRaw = inRaw; }

    // Reads every table key that the object holds (a non-number reads as 0); other names are
    // ignored and the raw flag is left alone.
    void fromJson(const QJsonObject& inObject);
    // The settings under Lightroom's names. Without the raw flag, white balance goes as
    // incremental values with "WhiteBalance": "Custom". A key outside the develop key table is
    // left out (debug log).
    QJsonObject toJson() const;

    bool operator==(const KVStyleSettings& inOther) const { return mRaw == inOther.mRaw && mValues == inOther.mValues; }
    bool operator!=(const KVStyleSettings& inOther) const { return !(*this == inOther); }

private:
    QHash<QString, double> mValues;
    bool mRaw = false;
};

Q_DECLARE_METATYPE(KVStyleSettings)
