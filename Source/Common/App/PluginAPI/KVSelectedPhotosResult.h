#pragma once

#include "HXCore/CBaseCore.h"

#include <QHash>
#include <QJsonArray>
#include <QSize>
#include <QString>
#include <QStringList>

// What the plug-in reports about one photo of a "get_photos_info" reply.
struct KVSelectedPhotoInfo {
    QString path;
    QString uuid;
    QString file_format;
    QStringList mask_ids;       // in reply order
    bool is_video = false;
    double temperature = 0.0;   // white balance as Lightroom reports it
    double tint = 0.0;
    QSize dimensions{0, 0};
    int orientation = 1;        // EXIF orientation 1 to 8
};

// The reply of "get_photos_info": the photos in reply order and by uuid, and the photo that
// Lightroom treats as the most selected. Filled and read by the thread that sent the command.
class KVSelectedPhotosResult : public CBaseCore {
public:
    KVSelectedPhotosResult() = default;
    ~KVSelectedPhotosResult() override = default;

    // Reads every entry of the reply's "infos"; a uuid listed twice keeps its first record in
    // the index and appears twice in the list.
    void fromJson(const QJsonArray& inInfos);
    // Copies the record of the uuid into outInfo; false (outInfo untouched) when absent.
    bool getPhotoInfo(const QString& inUuid, KVSelectedPhotoInfo& outInfo) const;

    QString super_selected_photo_id;
    const QStringList& uuids() const { return mUuids; }
    const QHash<QString, KVSelectedPhotoInfo>& infos() const { return mInfos; }
    int count() const { return int(mInfos.size()); }

private:
    QStringList mUuids;
    QHash<QString, KVSelectedPhotoInfo> mInfos;
};
