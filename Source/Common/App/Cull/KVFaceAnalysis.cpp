/*
 * Holds a photo's face crops, each entry owning one reference on its image. Copying, assigning and
 * destroying entries keep those references balanced, which lets a whole KVFaceAnalysis be copied
 * member by member.
 */
#include "KVFaceAnalysis.h"

#include "HXCore/HXStatus.h"

#include <QJsonArray>

KVFaceEntry::KVFaceEntry(const QString& inFaceId, HXImageRef inImage) : faceId(inFaceId), mImage(inImage)
{
    HXImageRetain(mImage);
}

KVFaceEntry::KVFaceEntry(const KVFaceEntry& inOther) : faceId(inOther.faceId), mImage(inOther.mImage)
{
    HXImageRetain(mImage);
}

KVFaceEntry& KVFaceEntry::operator=(const KVFaceEntry& inOther)
{
    if (this != &inOther) {
        faceId = inOther.faceId;
        setImage(inOther.mImage);
    }
    return *this;
}

KVFaceEntry::~KVFaceEntry()
{
    HXImageRelease(mImage);
}

void KVFaceEntry::setImage(HXImageRef inImage)
{
    // Retained before the old one is released: if both are the same image and this entry holds its
    // last reference, the other order would destroy it.
    HXImageRetain(inImage);
    HXImageRelease(mImage);
    mImage = inImage;
}

void KVFaceAnalysis::fromJson(const QJsonObject& inObject)
{
    // A missing or non-array "face_ids" reads as an empty array and adds nothing.
    for (const QJsonValue& id : inObject.value(QStringLiteral("face_ids")).toArray()) {
        if (id.isString())
            entries.emplace_back(id.toString());
    }
}

QStringList KVFaceAnalysis::faceIds() const
{
    QStringList ids;
    for (const KVFaceEntry& entry : entries)
        ids.append(entry.faceId);
    return ids;
}

int KVFaceAnalysis::toImages(std::vector<QImage>& ioImages) const
{
    for (const KVFaceEntry& entry : entries)
        ioImages.push_back(HXImageGetQImage(entry.image()));
    return kHXStatusOK;
}
