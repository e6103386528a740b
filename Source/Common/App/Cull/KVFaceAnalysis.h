#pragma once

#include "HXCore/HXImage.h"

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

// One face crop of a photo: its id and, once made or read from the faces cache, its image.
class KVFaceEntry {
public:
    KVFaceEntry() = default;
    // Takes a reference of its own on inImage (which may be null).
    explicit KVFaceEntry(const QString& inFaceId, HXImageRef inImage = nullptr);
    KVFaceEntry(const KVFaceEntry& inOther);
    KVFaceEntry& operator=(const KVFaceEntry& inOther);
    ~KVFaceEntry();

    HXImageRef image() const { return mImage; }   // borrowed
    void setImage(HXImageRef inImage);            // retains the new, releases the old

    QString faceId;

private:
    HXImageRef mImage = nullptr;
};

// The face crops of one photo in the order the face pipeline returned the faces. The database
// keeps the ids under "face-analysis-%1" as {"face_ids": [...]}; the images live in the faces
// cache.
class KVFaceAnalysis {
public:
    // Appends one entry without image per string of "face_ids", in order.
    void fromJson(const QJsonObject& inObject);
    QStringList faceIds() const;
    // Appends the entries' images in order (a null image for an entry without one). Always 0.
    int toImages(std::vector<QImage>& ioImages) const;

    std::deque<KVFaceEntry> entries;
};
