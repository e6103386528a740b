#pragma once

// Resolves a "which_photos_desc" to the catalog's photos, as the plug-in does.

#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace fakelr {

class FakeCatalog;
class FakeCatalogState;

class FakePhotoQuery
{
public:
    // 1 the target photo, 2 the selection, 3 the whole catalog, 4 the active source's folder
    // (with its subfolders),
    // 5 the folder at "path" (with its subfolders when "recurse"), 6 the listed "photo_ids"
    // that the catalog holds, in their order. A missing descriptor means the target photo.
    // False with outError for a descriptor that is not an object, an unknown group, or a
    // folder outside the catalog folder.
    static bool resolve(const QJsonValue& inDesc, const FakeCatalog& inCatalog, const FakeCatalogState& inState,
                        QStringList* outUuids, QString* outError);
    // The photos the active source shows: its folder and subfolders, or the whole catalog for
    // other sources.
    static QStringList activeSourcePhotos(const FakeCatalog& inCatalog, const FakeCatalogState& inState);
};

} // namespace fakelr
