#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Names a group of photos inside a request ("which_photos_desc"); the plug-in resolves it.
struct KVWhichPhotosDesc {
    enum Group {
        kTargetPhoto = 1,
        kSelectedPhotos = 2,
        kEntireCatalog = 3,
        kCurrentFolder = 4,
        kFolder = 5,          // path, with subfolders when recurse is set
        kPhotoIds = 6,        // exactly photo_ids
    };

    // Always all four members, whatever the group.
    QJsonObject toJson() const;
    void fromJson(const QJsonObject& inObject);

    int which_photos = kTargetPhoto;
    QString path;
    bool recurse = false;
    QStringList photo_ids;
};
