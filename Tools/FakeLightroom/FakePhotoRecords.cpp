/*
 * Builds the JSON descriptions of a photo by joining the fixed facts of a FakePhoto, such as its
 * size and orientation, with a record of develop settings, masks and crop. The functions keep no
 * state between calls and leave the photo and record unchanged; mergeSettings alone writes into an
 * object passed to it. Settings meant for messages go through reportedSettings, which relies on
 * temperature() and tint() for the white balance. The two message builders first find the target
 * photo in the catalog, then fetch its record from the state by uuid.
 */
#include "FakePhotoRecords.h"

#include "FakeCatalog.h"
#include "FakeCatalogState.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace fakelr {

namespace {

// Each name must end in a four-character suffix, because settingName cuts off exactly four
// characters from a match.
const char* const kProcess2012Names[] = {"Exposure2012", "Contrast2012", "Highlights2012", "Whites2012",
                                         "Blacks2012",   "Shadows2012",  "Clarity2012"};

// A raw file's as-shot white balance as the host reports it.
constexpr double kRawAsShotTemperature = 5500.0;
constexpr double kRawAsShotTint = 0.0;

QJsonObject size(int inWidth, int inHeight)
{
    return QJsonObject{{QStringLiteral("width"), inWidth}, {QStringLiteral("height"), inHeight}};
}

// The crop edges are fractions of the uncropped photo. A 6000 x 4000 photo with left 0.1, right
// 0.9, top 0.25 and bottom 0.75 gives 4800 x 2000. A missing edge, or a missing crop_rect, falls
// back to 0 or 1, so an uncropped photo reports its full size.
QJsonObject croppedSize(const FakePhoto& inPhoto, const QJsonObject& inRecord)
{
    const QJsonObject rect = inRecord.value(QStringLiteral("crop_rect")).toObject();
    // The clamp turns a reversed pair of edges into zero: left 0.7 with right 0.4 gives 0, not a
    // negative width.
    const double w = qBound(0.0, rect.value(QStringLiteral("right")).toDouble(1) - rect.value(QStringLiteral("left")).toDouble(0), 1.0);
    const double h = qBound(0.0, rect.value(QStringLiteral("bottom")).toDouble(1) - rect.value(QStringLiteral("top")).toDouble(0), 1.0);
    return size(qRound(inPhoto.width * w), qRound(inPhoto.height * h));
}

// Keeps the order of the record's masks. A mask without a "mask_uuid" still adds an empty string,
// so the ids line up with the masks.
QJsonArray maskIds(const QJsonObject& inRecord)
{
    QJsonArray ids;
    for (const QJsonValue& mask : inRecord.value(QStringLiteral("masks")).toArray())
        ids.append(mask.toObject().value(QStringLiteral("mask_uuid")).toString());
    return ids;
}

// Settings in the names Kavora reads back: a non-raw photo's white balance shift is reported as
// its temperature and tint.
QJsonObject reportedSettings(const FakePhoto& inPhoto, const QJsonObject& inRecord)
{
    QJsonObject settings;
    const QJsonObject stored = inRecord.value(QStringLiteral("develop_settings")).toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        // Lets numbers through only, so a text value such as the "WhiteBalance" mode is dropped
        // here; photoInfo reads that one from the record itself.
        if (it.value().isDouble())
            settings.insert(it.key(), it.value());
    }
    // Must follow the loop: for a non-raw photo holding both forms, the shift has to replace the
    // absolute value just copied.
    settings.insert(QStringLiteral("Temperature"), FakePhotoRecords::temperature(inPhoto, inRecord));
    settings.insert(QStringLiteral("Tint"), FakePhotoRecords::tint(inPhoto, inRecord));
    settings.remove(QStringLiteral("IncrementalTemperature"));
    settings.remove(QStringLiteral("IncrementalTint"));
    return settings;
}

// A raw photo uses the absolute value or the as-shot default and ignores any incremental one.
// Other photos prefer the incremental value, then the absolute one, then 0: with
// IncrementalTemperature 12 and Temperature 5000 the result is 12. A value that is not a number
// counts as missing.
double whiteBalanceValue(const FakePhoto& inPhoto, const QJsonObject& inRecord, const QString& inAbsolute,
                         const QString& inIncremental, double inRawAsShot)
{
    const QJsonObject settings = inRecord.value(QStringLiteral("develop_settings")).toObject();
    if (inPhoto.isRaw())
        return settings.value(inAbsolute).toDouble(inRawAsShot);
    return settings.value(inIncremental).toDouble(settings.value(inAbsolute).toDouble(0));
}

} // namespace

QString FakePhotoRecords::orientationCode(int inOrientation)
{
    static const char* const kCodes[] = {"AB", "BA", "CD", "DC", "CB", "BC", "AD", "DA"};
    // Orientation 6 reads index 5, "BC". Anything outside 1 to 8, including 0, is treated as
    // upright.
    return QString::fromLatin1(inOrientation >= 1 && inOrientation <= 8 ? kCodes[inOrientation - 1] : "AB");
}

QString FakePhotoRecords::settingName(const QString& inName)
{
    // Only exact matches are shortened; any other name ending in 2012 comes back unchanged.
    for (const char* name : kProcess2012Names) {
        if (inName == QLatin1String(name))
            return inName.chopped(4);
    }
    return inName;
}

// Nulls, arrays and objects are skipped, so they leave an earlier value in place rather than
// clearing it. Keys are visited in sorted order, so if inValues holds both "Exposure" and
// "Exposure2012", the latter is written last and wins.
void FakePhotoRecords::mergeSettings(QJsonObject& ioSettings, const QJsonObject& inValues)
{
    for (auto it = inValues.begin(); it != inValues.end(); ++it) {
        if (it.value().isDouble() || it.value().isString() || it.value().isBool())
            ioSettings.insert(settingName(it.key()), it.value());
    }
}

double FakePhotoRecords::temperature(const FakePhoto& inPhoto, const QJsonObject& inRecord)
{
    return whiteBalanceValue(inPhoto, inRecord, QStringLiteral("Temperature"), QStringLiteral("IncrementalTemperature"),
                             kRawAsShotTemperature);
}

double FakePhotoRecords::tint(const FakePhoto& inPhoto, const QJsonObject& inRecord)
{
    return whiteBalanceValue(inPhoto, inRecord, QStringLiteral("Tint"), QStringLiteral("IncrementalTint"), kRawAsShotTint);
}

QJsonObject FakePhotoRecords::photoInfo(const FakePhoto& inPhoto, const QJsonObject& inRecord, const QStringList& inLookKeys)
{
    QString lookInfo;
    if (!inLookKeys.isEmpty()) {
        const QJsonObject settings = reportedSettings(inPhoto, inRecord);
        const QJsonObject stored = inRecord.value(QStringLiteral("develop_settings")).toObject();
        QJsonObject values;
        for (const QString& key : inLookKeys) {
            // The white balance is a mode by name, as the host holds it ("As Shot" until
            // something else was set); the other settings of a look are numbers.
            if (key == QLatin1String("WhiteBalance")) {
                const QJsonValue mode = stored.value(key);
                values.insert(key, mode.isString() ? mode : QJsonValue(QStringLiteral("As Shot")));
            } else {
                // The lookup uses the short name but the answer keeps the key as asked:
                // "Contrast2012" reads "Contrast" and is returned as "Contrast2012". A setting
                // with no number reports 0.
                values.insert(key, settings.value(settingName(key)).toDouble(0));
            }
        }
        // The values travel as text inside a string member, so the receiver has to parse
        // "look_info" a second time.
        lookInfo = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
    }
    return QJsonObject{
        {QStringLiteral("path"), inPhoto.path},
        {QStringLiteral("uuid"), inPhoto.uuid},
        {QStringLiteral("file_format"), inPhoto.fileFormat},
        {QStringLiteral("look_info"), lookInfo},
        {QStringLiteral("capture_date"), inPhoto.captureDate},
        {QStringLiteral("is_video"), false},
        {QStringLiteral("dimensions"), size(inPhoto.width, inPhoto.height)},
        {QStringLiteral("cropped_dimensions"), croppedSize(inPhoto, inRecord)},
        {QStringLiteral("pick_status"), inRecord.value(QStringLiteral("pick_status")).toInt()},
        {QStringLiteral("rating"), inRecord.value(QStringLiteral("rating")).toInt()},
        {QStringLiteral("color_label"), inRecord.value(QStringLiteral("color_label")).toString()},
    };
}

QJsonObject FakePhotoRecords::selectedPhotoInfo(const FakePhoto& inPhoto, const QJsonObject& inRecord)
{
    return QJsonObject{
        {QStringLiteral("path"), inPhoto.path},
        {QStringLiteral("uuid"), inPhoto.uuid},
        {QStringLiteral("file_format"), inPhoto.fileFormat},
        {QStringLiteral("mask_ids"), maskIds(inRecord)},
        {QStringLiteral("is_video"), false},
        {QStringLiteral("Temperature"), temperature(inPhoto, inRecord)},
        {QStringLiteral("Tint"), tint(inPhoto, inRecord)},
        {QStringLiteral("dimensions"), size(inPhoto.width, inPhoto.height)},
        {QStringLiteral("orientation"), orientationCode(inPhoto.orientation)},
    };
}

QJsonObject FakePhotoRecords::targetPhotoChangedMessage(const FakeCatalog& inCatalog, const FakeCatalogState& inState)
{
    QJsonObject message{{QStringLiteral("message"), QStringLiteral("target_photo_changed")},
                        {QStringLiteral("module_name"), inState.moduleName()}};
    const FakePhoto* photo = inCatalog.find(inState.targetPhotoId());
    // The target id may match no photo in the catalog; the members below all need one.
    if (!photo)
        return message;
    const QJsonObject record = inState.photo(photo->uuid);
    // Here each mask is an object with an "ID" member, whereas the settings message sends the ids
    // as plain strings.
    QJsonArray masks;
    for (const QJsonValue& id : maskIds(record))
        masks.append(QJsonObject{{QStringLiteral("ID"), id}});
    message.insert(QStringLiteral("photo_id"), photo->uuid);
    message.insert(QStringLiteral("photo_path"), photo->path);
    message.insert(QStringLiteral("masks"), masks);
    message.insert(QStringLiteral("settings"), reportedSettings(*photo, record));
    message.insert(QStringLiteral("black_and_white_enabled"), record.value(QStringLiteral("black_and_white_enabled")).toBool());
    // A record without a crop_rect yields an undefined value, and inserting that leaves the key
    // out. The crop angle on the next line becomes 0 instead.
    message.insert(QStringLiteral("crop_rect"), record.value(QStringLiteral("crop_rect")));
    message.insert(QStringLiteral("crop_angle"), record.value(QStringLiteral("crop_angle")).toDouble());
    message.insert(QStringLiteral("dimensions"), size(photo->width, photo->height));
    message.insert(QStringLiteral("orientation"), orientationCode(photo->orientation));
    return message;
}

QJsonObject FakePhotoRecords::targetSettingsChangedMessage(const FakeCatalog& inCatalog, const FakeCatalogState& inState,
                                                           const QString& inMaskId)
{
    QJsonObject message{{QStringLiteral("message"), QStringLiteral("target_settings_changed")}};
    const FakePhoto* photo = inCatalog.find(inState.targetPhotoId());
    if (!photo)
        return message;
    const QJsonObject record = inState.photo(photo->uuid);
    QJsonObject settings = reportedSettings(*photo, record);
    for (const QJsonValue& mask : record.value(QStringLiteral("masks")).toArray()) {
        // The empty check matters because a mask lacking a uuid also reads as an empty string and
        // would otherwise match when no mask was named. The amount joins the photo's own settings
        // as "local_Amount".
        if (!inMaskId.isEmpty() && mask.toObject().value(QStringLiteral("mask_uuid")).toString() == inMaskId)
            settings.insert(QStringLiteral("local_Amount"), mask.toObject().value(QStringLiteral("mask_amount")).toDouble());
    }
    message.insert(QStringLiteral("photo_id"), photo->uuid);
    message.insert(QStringLiteral("mask_id"), inMaskId);
    message.insert(QStringLiteral("mask_ids"), maskIds(record));
    message.insert(QStringLiteral("settings"), settings);
    message.insert(QStringLiteral("black_and_white_enabled"), record.value(QStringLiteral("black_and_white_enabled")).toBool());
    message.insert(QStringLiteral("crop_rect"), record.value(QStringLiteral("crop_rect")));
    message.insert(QStringLiteral("crop_angle"), record.value(QStringLiteral("crop_angle")).toDouble());
    return message;
}

QJsonObject FakePhotoRecords::rawPhotoSettings(const FakePhoto& inPhoto, const QJsonObject& inRecord)
{
    // Starts from the whole stored object, so text, booleans and the incremental white balance
    // names stay, unlike in reportedSettings.
    QJsonObject settings = inRecord.value(QStringLiteral("develop_settings")).toObject();
    settings.insert(QStringLiteral("Temperature"), temperature(inPhoto, inRecord));
    settings.insert(QStringLiteral("Tint"), tint(inPhoto, inRecord));
    // The record's members are copied without defaults: one that is absent is left out of the
    // result, even crop_angle and black_and_white_enabled, which the messages fill with 0 and
    // false.
    settings.insert(QStringLiteral("masks"), inRecord.value(QStringLiteral("masks")));
    settings.insert(QStringLiteral("crop_rect"), inRecord.value(QStringLiteral("crop_rect")));
    settings.insert(QStringLiteral("crop_angle"), inRecord.value(QStringLiteral("crop_angle")));
    settings.insert(QStringLiteral("black_and_white_enabled"), inRecord.value(QStringLiteral("black_and_white_enabled")));
    settings.insert(QStringLiteral("orientation"), orientationCode(inPhoto.orientation));
    return settings;
}

} // namespace fakelr
