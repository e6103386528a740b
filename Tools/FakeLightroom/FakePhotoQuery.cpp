/*
 * Turns a group descriptor into photo uuids, using the catalog for what exists and the state for
 * target, selection and active source. Neither is changed. An empty group is a success; false is
 * kept for descriptors that cannot be understood and folders that are refused.
 */
#include "FakePhotoQuery.h"

#include "FakeCatalog.h"
#include "FakeCatalogState.h"

#include <QJsonArray>
#include <QJsonObject>

namespace fakelr {

QStringList FakePhotoQuery::activeSourcePhotos(const FakeCatalog& inCatalog, const FakeCatalogState& inState)
{
    const QJsonObject source = inState.activeSource();
    // A source without a type also falls here and shows the whole catalog.
    if (source.value(QStringLiteral("source_type")).toString() != QLatin1String("LrFolder"))
        return inCatalog.uuids();
    QStringList uuids;
    // Photos of the subfolders show too, as with the host's "include subfolders" default.
    inCatalog.photosInFolder(source.value(QStringLiteral("source_path")).toString(), true, &uuids);
    return uuids;
}

bool FakePhotoQuery::resolve(const QJsonValue& inDesc, const FakeCatalog& inCatalog, const FakeCatalogState& inState,
                             QStringList* outUuids, QString* outError)
{
    outUuids->clear();
    // A missing descriptor passes and becomes an empty object, but an explicit null is refused.
    if (!inDesc.isUndefined() && !inDesc.isObject()) {
        *outError = QStringLiteral("which_photos_desc is not an object");
        return false;
    }
    const QJsonObject desc = inDesc.toObject();
    // A missing or non-integer number, such as the text "3", reads as 1.
    const int which = desc.value(QStringLiteral("which_photos")).toInt(1);
    switch (which) {
    case 1:
        // A target the catalog no longer holds gives an empty group.
        if (inCatalog.find(inState.targetPhotoId()))
            outUuids->append(inState.targetPhotoId());
        return true;
    case 2:
        for (const QString& uuid : inState.selectedPhotoIds()) {
            if (inCatalog.find(uuid))
                outUuids->append(uuid);
        }
        return true;
    case 3:
        *outUuids = inCatalog.uuids();
        return true;
    case 4:
        *outUuids = activeSourcePhotos(inCatalog, inState);
        return true;
    case 5: {
        const QString path = desc.value(QStringLiteral("path")).toString();
        // Folder queries never reach outside the catalog folder, however the path is spelt.
        if (!inCatalog.photosInFolder(path, desc.value(QStringLiteral("recurse")).toBool(), outUuids)) {
            *outError = QStringLiteral("the folder \"%1\" is not in the catalog").arg(path);
            return false;
        }
        return true;
    }
    case 6:
        for (const QJsonValue& id : desc.value(QStringLiteral("photo_ids")).toArray()) {
            const QString uuid = id.toString();
            // Unknown ids are skipped and a repeated id keeps its first place.
            if (inCatalog.find(uuid) && !outUuids->contains(uuid))
                outUuids->append(uuid);
        }
        return true;
    default:
        *outError = QStringLiteral("which_photos %1 is not a group the host knows").arg(which);
        return false;
    }
}

} // namespace fakelr
