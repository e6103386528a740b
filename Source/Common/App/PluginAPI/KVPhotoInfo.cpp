/*
 * Converts a photo record to and from JSON, with one set of key constants serving both directions
 * so that they stay in step. Reading assigns each field it covers, so a reused record keeps no
 * earlier value there. gpsText and logName are not touched either way.
 */
#include "KVPhotoInfo.h"

#include "Common/App/Support/KVUtils.h"

namespace {
const QString kPath = QStringLiteral("path");
const QString kUuid = QStringLiteral("uuid");
const QString kFileFormat = QStringLiteral("file_format");
const QString kLookInfo = QStringLiteral("look_info");
const QString kCaptureDate = QStringLiteral("capture_date");
const QString kIsVideo = QStringLiteral("is_video");
const QString kDimensions = QStringLiteral("dimensions");
const QString kCroppedDimensions = QStringLiteral("cropped_dimensions");
const QString kPickStatus = QStringLiteral("pick_status");
const QString kRating = QStringLiteral("rating");
const QString kColorLabel = QStringLiteral("color_label");
} // namespace

void KVPhotoInfo::toJson(QJsonObject& ioObject) const
{
    // insert replaces a value already stored under the same key, so ioObject may be reused for
    // another photo.
    ioObject.insert(kPath, path.path());
    ioObject.insert(kUuid, mUuid);
    ioObject.insert(kFileFormat, file_format);
    ioObject.insert(kLookInfo, look_info);
    ioObject.insert(kCaptureDate, capture_date);
    ioObject.insert(kIsVideo, is_video);
    ioObject.insert(kDimensions, KVUtils::sizeToJson(dimensions));
    ioObject.insert(kCroppedDimensions, KVUtils::sizeToJson(cropped_dimensions));
    ioObject.insert(kPickStatus, pick_status);
    ioObject.insert(kRating, rating);
    ioObject.insert(kColorLabel, color_label);
}

void KVPhotoInfo::fromJson(const QJsonObject& inObject)
{
    path.setPath(inObject.value(kPath).toString());
    // A set files a record under the uuid it had when added and is not told of a change here, so
    // read the record before adding it.
    mUuid = inObject.value(kUuid).toString();
    file_format = inObject.value(kFileFormat).toString();
    look_info = inObject.value(kLookInfo).toString();
    color_label = inObject.value(kColorLabel).toString();
    // Only a JSON true counts: the number 1 or the text "true" reads as false.
    is_video = inObject.value(kIsVideo).toBool(false);
    capture_date = inObject.value(kCaptureDate).toInteger(0);     // 0 for a non-integral number
    dimensions = KVUtils::sizeFromJson(inObject, kDimensions);
    cropped_dimensions = KVUtils::sizeFromJson(inObject, kCroppedDimensions);
    rating = KVUtils::intFromJson(inObject.value(kRating));
    pick_status = KVUtils::intFromJson(inObject.value(kPickStatus));
}
