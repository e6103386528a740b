#pragma once

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"

#include <QJsonObject>
#include <QSize>
#include <QString>

// One Lightroom photo as the plug-in describes it. Reference counted: sets share records.
// Fields are read and written directly by the features; only the culling changes the grade
// fields (rating, pick status, colour label) after reading.
class KVPhotoInfo : public CBaseCore {
public:
    KVPhotoInfo() = default;
    // Copies every field, the two texts that JSON does not carry included; a new reference count.
    KVPhotoInfo(const KVPhotoInfo& inOther) = default;
    KVPhotoInfo& operator=(const KVPhotoInfo& inOther) = default;
    ~KVPhotoInfo() override = default;

    // Inserts the eleven keys into ioObject; other keys stay.
    void toJson(QJsonObject& ioObject) const;
    // Reads all eleven keys; a missing or mistyped value gives the construction value.
    void fromJson(const QJsonObject& inObject);

    // Lightroom's id of the photo, the key under which sets hold the record.
    QString uuid() const { return mUuid; }
    void setUuid(const QString& inUuid) { mUuid = inUuid; }

    HXQtPath path;
    QString gpsText;          // never filled from or written to JSON
    QString logName;          // never filled from or written to JSON
    QString file_format;
    QString look_info;        // the photo's values of the develop settings "get_looks" asked for
    qint64 capture_date = 0;
    bool is_video = false;
    QSize dimensions{0, 0};
    QSize cropped_dimensions{0, 0};
    int pick_status = 0;
    int rating = 0;
    QString color_label;

private:
    QString mUuid;
};
