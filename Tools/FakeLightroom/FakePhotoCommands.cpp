// The photo queries and photo writes: groups of photos, the selection, grades and looks.

#include "FakeHostCommands.h"

#include "FakeCatalog.h"
#include "FakeCatalogState.h"
#include "FakePhotoQuery.h"
#include "FakePhotoRecords.h"
#include "FakePresets.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace fakelr {

namespace {

const QString kDesc = QStringLiteral("which_photos_desc");

// A failed command still answers with an ordinary object. Its single "error_message" key is what
// tells it from a success, and an unknown id or method reaches the caller as a value rather than
// as an exception.
QJsonValue errorMessage(const QString& inText)
{
    return QJsonObject{{QStringLiteral("error_message"), inText}};
}

// A missing key or a value that is not an array gives an empty list. An element that is not a
// string becomes an empty string and keeps its place.
QStringList stringList(const QJsonValue& inValue)
{
    QStringList list;
    for (const QJsonValue& value : inValue.toArray())
        list.append(value.toString());
    return list;
}

// Moves the target and the selection; tells the host when the target changed.
void select(FakeCommandContext& io, const QString& inTarget, const QStringList& inSelection)
{
    // The comparison has to come before the setter, since afterwards the two ids would be equal
    // and no change would be seen. The flag is only raised here, never cleared, so an earlier
    // change in the same context is kept.
    if (io.state.targetPhotoId() != inTarget)
        io.targetChanged = true;
    io.state.setTargetPhotoId(inTarget);
    io.state.setSelectedPhotoIds(inSelection);
    io.stateChanged = true;
}

// The selection in the order the host shows it: the photos of the active source first, in the
// source's order, then any others (selected outside it) in the order they were selected.
QStringList selectionAsShown(const QStringList& inShown, const QStringList& inSelection)
{
    // With A B C D shown and D X B selected, the first loop gives B D and the second appends X, so
    // the result is B D X.
    QStringList ordered;
    for (const QString& uuid : inShown) {
        if (inSelection.contains(uuid))
            ordered.append(uuid);
    }
    for (const QString& uuid : inSelection) {
        if (!ordered.contains(uuid))
            ordered.append(uuid);
    }
    return ordered;
}

// "first" moves to the first selected photo and keeps the selection; "next" and "previous" step
// within a selection of several photos and keep it, and otherwise through the active source,
// selecting the photo they reach. With no selection, "first" selects the source's first photo.
QJsonValue selectPhoto(const QString& inMethod, FakeCommandContext& io)
{
    // Both the shown photos and the old selection are gathered before any branch calls select(),
    // which overwrites the state they come from.
    const QStringList shown = FakePhotoQuery::activeSourcePhotos(io.catalog, io.state);
    QStringList selection;
    // Ids the catalog cannot find are left out, so no step can land on one. Only this local list
    // is filtered and sorted; branches that keep the selection write back the stored list.
    for (const QString& uuid : io.state.selectedPhotoIds()) {
        if (io.catalog.find(uuid))
            selection.append(uuid);
    }
    selection = selectionAsShown(shown, selection);
    const QString target = io.state.targetPhotoId();
    const bool stepping = inMethod == QLatin1String("next") || inMethod == QLatin1String("previous");
    if (inMethod == QLatin1String("first")) {
        // An empty source makes value(0) an empty string, so the target and the selection are both
        // cleared.
        if (!selection.isEmpty())
            select(io, selection.first(), io.state.selectedPhotoIds());
        else
            select(io, shown.value(0), shown.isEmpty() ? QStringList() : QStringList{shown.first()});
    } else if (inMethod == QLatin1String("all")) {
        // The target survives "all" only if the source shows it; otherwise the first shown photo
        // takes over, or an empty id when nothing is shown.
        const QString kept = shown.contains(target) ? target : shown.value(0);
        select(io, kept, shown);
    } else if (inMethod == QLatin1String("none")) {
        select(io, QString(), QStringList());
    } else if (stepping) {
        // A single selected photo does not confine the stepping: the target then moves through the
        // source and the selection follows it.
        const bool within = selection.size() > 1;
        const QStringList& photos = within ? selection : shown;
        // Leaving here skips select(), so neither change flag is raised. It also guarantees that
        // the clamp below has an upper bound of at least 0.
        if (photos.isEmpty())
            return QJsonObject();
        // At either end the target stays where it is, as in the host's filmstrip; a target that
        // is not among the photos steps to the first of them.
        const int at = int(photos.indexOf(target));
        // With three photos and the target at index 2, "next" gives 3, which is clamped back to 2;
        // "previous" from index 0 gives -1, which becomes 0.
        int next = inMethod == QLatin1String("next") ? at + 1 : at - 1;
        if (at < 0)
            next = 0;
        next = qBound(0, next, int(photos.size()) - 1);
        select(io, photos.at(next), within ? io.state.selectedPhotoIds() : QStringList{photos.at(next)});
    } else {
        // An unknown method is reported before anything in the state is touched.
        return errorMessage(QStringLiteral("unknown select_method \"%1\"").arg(inMethod));
    }
    return QJsonObject();
}

} // namespace

// Each handler reads its request and works on the shared context. Those that take a photo group
// resolve it first and return the resolver's error unchanged; those that write raise
// io.stateChanged. The lambdas wrap their objects in QJsonValue because every return must have the
// type errorMessage() gives.
void FakeHostCommands::addPhotoCommands()
{
    add(QStringLiteral("get_looks"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        QStringList uuids;
        QString error;
        if (!FakePhotoQuery::resolve(inRequest.value(kDesc), io.catalog, io.state, &uuids, &error))
            return errorMessage(error);
        const QStringList keys = stringList(inRequest.value(QStringLiteral("keys")));
        // The infos follow the order of the resolved ids. Dereferencing find() relies on the
        // resolver returning only ids that the catalog holds.
        QJsonArray infos;
        for (const QString& uuid : uuids)
            infos.append(FakePhotoRecords::photoInfo(*io.catalog.find(uuid), io.state.photo(uuid), keys));
        return QJsonValue(QJsonObject{{QStringLiteral("infos"), infos}});
    });

    add(QStringLiteral("get_photos_info"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        QStringList uuids;
        QString error;
        if (!FakePhotoQuery::resolve(inRequest.value(kDesc), io.catalog, io.state, &uuids, &error))
            return errorMessage(error);
        QJsonArray infos;
        for (const QString& uuid : uuids)
            infos.append(FakePhotoRecords::selectedPhotoInfo(*io.catalog.find(uuid), io.state.photo(uuid)));
        QJsonObject reply{{QStringLiteral("infos"), infos}};
        // The most-selected photo is the target photo, when the group holds it.
        if (uuids.contains(io.state.targetPhotoId()))
            reply.insert(QStringLiteral("super_selected_photo_id"), io.state.targetPhotoId());
        return QJsonValue(reply);
    });

    // The count is the length of the resolved list, so it agrees with "get_photo_ids" for the same
    // descriptor and state.
    add(QStringLiteral("get_photo_count"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        QStringList uuids;
        QString error;
        if (!FakePhotoQuery::resolve(inRequest.value(kDesc), io.catalog, io.state, &uuids, &error))
            return errorMessage(error);
        return QJsonValue(QJsonObject{{QStringLiteral("num_photos"), int(uuids.size())}});
    });

    add(QStringLiteral("get_photo_ids"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        QStringList uuids;
        QString error;
        if (!FakePhotoQuery::resolve(inRequest.value(kDesc), io.catalog, io.state, &uuids, &error))
            return errorMessage(error);
        return QJsonValue(QJsonObject{{QStringLiteral("photo_ids"), QJsonArray::fromStringList(uuids)}});
    });

    add(QStringLiteral("get_active_sources"), Way::Synchronous, [](const QJsonObject&, FakeCommandContext& io) {
        return QJsonValue(io.state.activeSource());
    });

    add(QStringLiteral("get_kavora_presets"), Way::Synchronous, [](const QJsonObject&, FakeCommandContext& io) {
        return QJsonValue(QJsonObject{{QStringLiteral("preset_infos"), FakePresets::presetInfos(io.omittedPresets)}});
    });

    add(QStringLiteral("select_photo"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        return selectPhoto(inRequest.value(QStringLiteral("select_method")).toString(), io);
    });

    // Unknown and repeated ids are dropped without an error: A X B A, with X unknown, selects A B.
    // An empty result clears the target too.
    add(QStringLiteral("set_selected_photos"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        QStringList selection;
        for (const QString& uuid : stringList(inRequest.value(QStringLiteral("photo_ids")))) {
            if (io.catalog.find(uuid) && !selection.contains(uuid))
                selection.append(uuid);
        }
        // The target stays when it is among the new selection, else the first selected photo is.
        const QString target = selection.contains(io.state.targetPhotoId()) ? io.state.targetPhotoId() : selection.value(0);
        select(io, target, selection);
        return QJsonValue(QJsonObject());
    });

    // Entries are collected first and written afterwards, so the state receives one edit covering
    // all known photos instead of one per entry.
    add(QStringLiteral("apply_values"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        QStringList uuids;
        QHash<QString, QJsonObject> values;
        QJsonArray unknown;
        for (const QJsonValue& entry : inRequest.value(QStringLiteral("photos")).toArray()) {
            const QString uuid = entry.toObject().value(QStringLiteral("photo_id")).toString();
            // An unknown id does not fail the request: it is returned in "unknown_photo_ids" while
            // the other photos still get their values.
            if (!io.catalog.find(uuid)) {
                unknown.append(uuid);
                continue;
            }
            if (!uuids.contains(uuid))
                uuids.append(uuid);
            // A repeated photo keeps its first place in the list, but its last "meta_data"
            // replaces the earlier one whole. A rating of 3 followed by an entry with only a pick
            // status leaves the rating unwritten.
            values.insert(uuid, entry.toObject().value(QStringLiteral("meta_data")).toObject());
        }
        if (!uuids.isEmpty()) {
            // The callback holds a reference to the local hash, so it must run before this handler
            // returns.
            io.state.editPhotos(QStringLiteral("apply_values"), uuids, [&values](const QString& inUuid, QJsonObject& ioRecord) {
                // Only keys present in the request are written; the rest of the record stays. A
                // rating of 7 is stored as 5 and -2 as 0, and a value that is not a whole number
                // reads as 0.
                const QJsonObject meta = values.value(inUuid);
                if (meta.contains(QStringLiteral("rating")))
                    ioRecord.insert(QStringLiteral("rating"), qBound(0, meta.value(QStringLiteral("rating")).toInt(), 5));
                if (meta.contains(QStringLiteral("pickStatus")))
                    ioRecord.insert(QStringLiteral("pick_status"), qBound(-1, meta.value(QStringLiteral("pickStatus")).toInt(), 1));
                if (meta.contains(QStringLiteral("colorNameForLabel")))
                    ioRecord.insert(QStringLiteral("color_label"), meta.value(QStringLiteral("colorNameForLabel")).toString());
            });
            io.stateChanged = true;
        }
        QJsonObject reply;
        if (!unknown.isEmpty())
            reply.insert(QStringLiteral("unknown_photo_ids"), unknown);
        return QJsonValue(reply);
    });

    // Unknown photos are skipped without being reported, unlike in "apply_values". If none is
    // left, there is no edit and no change flag.
    add(QStringLiteral("apply_look"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        QStringList uuids;
        QHash<QString, QString> looks;
        for (const QJsonValue& entry : inRequest.value(QStringLiteral("look_info")).toArray()) {
            const QString uuid = entry.toObject().value(QStringLiteral("photo_id")).toString();
            if (!io.catalog.find(uuid))
                continue;
            if (!uuids.contains(uuid))
                uuids.append(uuid);
            looks.insert(uuid, entry.toObject().value(QStringLiteral("look")).toString()); // the last look wins
        }
        if (uuids.isEmpty())
            return QJsonValue(QJsonObject());
        // The hash is captured by reference here as well, so the edit has to finish within this
        // call.
        io.state.editPhotos(QStringLiteral("apply_look"), uuids, [&looks](const QString& inUuid, QJsonObject& ioRecord) {
            const QString look = looks.value(inUuid);
            ioRecord.insert(QStringLiteral("look"), look);
            // A look is the settings text "get_looks" gave: its values become the photo's.
            const QJsonDocument doc = QJsonDocument::fromJson(look.toUtf8());
            // Text that does not parse to a JSON object leaves the develop settings alone, though
            // the look itself has already been stored.
            if (doc.isObject()) {
                // toObject() yields a copy, so the merged settings must be inserted back to reach
                // the record. A photo without settings starts from an empty object.
                QJsonObject settings = ioRecord.value(QStringLiteral("develop_settings")).toObject();
                FakePhotoRecords::mergeSettings(settings, doc.object());
                ioRecord.insert(QStringLiteral("develop_settings"), settings);
            }
        });
        io.stateChanged = true;
        return QJsonValue(QJsonObject());
    });
}

} // namespace fakelr
