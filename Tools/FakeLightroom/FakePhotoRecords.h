#pragma once

// The JSON forms in which the plug-in describes the catalog's photos to Kavora, built from a
// photo of the folder and the record of what Kavora wrote to it.

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace fakelr {

class FakeCatalog;
class FakeCatalogState;
struct FakePhoto;

class FakePhotoRecords
{
public:
    // A "get_looks" photo object (the eleven members); "look_info" holds the asked keys' values
    // as compact JSON, or is empty when no key was asked.
    static QJsonObject photoInfo(const FakePhoto& inPhoto, const QJsonObject& inRecord, const QStringList& inLookKeys);
    // A "get_photos_info" entry.
    static QJsonObject selectedPhotoInfo(const FakePhoto& inPhoto, const QJsonObject& inRecord);
    // "target_photo_changed" for the state's target photo (only "message" and "module_name" when
    // there is none).
    static QJsonObject targetPhotoChangedMessage(const FakeCatalog& inCatalog, const FakeCatalogState& inState);
    // "target_settings_changed" for the state's target photo; inMaskId names the changed mask.
    static QJsonObject targetSettingsChangedMessage(const FakeCatalog& inCatalog, const FakeCatalogState& inState,
                                                    const QString& inMaskId = QString());
    // All develop values of a photo, as "get_all_photo_settings_database" reports them.
    static QJsonObject rawPhotoSettings(const FakePhoto& inPhoto, const QJsonObject& inRecord);

    // The corner-order code of an EXIF orientation ("AB" for 1).
    static QString orientationCode(int inOrientation);
    // Develop values as the plug-in stores them: the 2012 process names lose their suffix, so a
    // value pushed as "Exposure" and one applied as "Exposure2012" are the same setting.
    static QString settingName(const QString& inName);
    static void mergeSettings(QJsonObject& ioSettings, const QJsonObject& inValues);
    // White balance values a photo reports: what was set, else as shot (a raw file's as-shot
    // temperature in kelvin; other files report no shift).
    static double temperature(const FakePhoto& inPhoto, const QJsonObject& inRecord);
    static double tint(const FakePhoto& inPhoto, const QJsonObject& inRecord);
};

} // namespace fakelr
