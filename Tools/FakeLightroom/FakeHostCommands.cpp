/*
 * Holds the table that maps each command name to its way of answering, its completion name and its
 * handler. The constructor first enters every name with no handler and then lets each command
 * family replace its entries, after which the table is only read. Handlers work on the context
 * they are given: they change its state and set stateChanged when there is something new to keep.
 * The module, view, rotation and undo handlers are defined here as well.
 */
#include "FakeHostCommands.h"

#include "FakeCatalogState.h"

#include <QJsonArray>

namespace fakelr {

namespace {

const QString kExportComplete = QStringLiteral("export_complete");
const QString kSettingsCompleted = QStringLiteral("get_all_photo_settings_database_completed");

// set_view derives the module from the list that holds the view name, so a new view must go into
// the right one; in neither, it is refused as unknown.
const QStringList kLibraryViews = {QStringLiteral("loupe"), QStringLiteral("compare"), QStringLiteral("survey"),
                                   QStringLiteral("grid")};
const QStringList kDevelopViews = {QStringLiteral("develop_loupe"), QStringLiteral("develop_before"),
                                   QStringLiteral("develop_before_after_vert")};

// These commands report errors under "error", while the develop and export commands use
// "error_message".
QJsonObject errorReply(const QString& inText)
{
    return QJsonObject{{QStringLiteral("error"), inText}};
}

} // namespace

// Built on the first call. The language makes that initialisation happen once even with several
// threads, and callers only get a const reference.
const FakeHostCommands& FakeHostCommands::instance()
{
    static const FakeHostCommands table;
    return table;
}

// The vocabulary has to come first: add() replaces an entry of the same name, so run last it would
// put empty placeholders over the real handlers.
FakeHostCommands::FakeHostCommands()
{
    addVocabulary();
    addModuleViewCommands();
    addPhotoCommands();
    addDevelopCommands();
    addExportCommands();
}

// Null for an unknown name. The pointer leads into the table itself and stays valid because
// nothing is added after construction.
const FakeHostCommands::Entry* FakeHostCommands::find(const QString& inCmd) const
{
    const auto it = mEntries.constFind(inCmd);
    return it == mEntries.constEnd() ? nullptr : &it.value();
}

// Replaces the entire entry, not just the handler, so a family has to repeat the way and the
// completion name that addVocabulary() gave.
void FakeHostCommands::add(const QString& inCmd, Way inWay, const FakeCommandHandler& inHandler,
                           const QString& inCompletion)
{
    mEntries.insert(inCmd, Entry{inWay, inCompletion, inHandler});
}

// Every name of the wire with its way. Commands whose family has no built-in answer yet reply
// with an empty object, which keeps a synchronous sender from waiting for ever.
void FakeHostCommands::addVocabulary()
{
    for (const char* cmd : {"set_server_port", "set_target_photo_settings_develop", "select_mask_develop",
                            "delete_mask_develop", "reset_all_develop_adjustments", "set_module"})
        add(QString::fromLatin1(cmd), Way::WriteOnly);
    for (const char* cmd : {"apply_style", "apply_default_wb", "batch_photo_settings_database", "update_ai_settings",
                            "set_crop", "get_looks", "get_photos_info", "get_photo_count", "get_photo_ids",
                            "get_active_sources", "get_kavora_presets", "select_photo", "set_selected_photos",
                            "apply_values", "apply_look", "get_view_info", "set_view", "get_catalog_path",
                            "start_periodic", "rotate", "undo", "redo", "get_undo_status"})
        add(QString::fromLatin1(cmd), Way::Synchronous);
    add(QStringLiteral("get_all_photo_settings_database"), Way::Asynchronous, {}, kSettingsCompleted);
    add(QStringLiteral("export_photos"), Way::Asynchronous, {}, kExportComplete);
    add(QStringLiteral("export_lumivane_data"), Way::Asynchronous, {}, kExportComplete);
}

void FakeHostCommands::addModuleViewCommands()
{
    add(QStringLiteral("set_server_port"), Way::WriteOnly, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        // An absent or non-numeric port reads as 0 and is ignored. The range is checked before the
        // cast, because quint16 would wrap: 70000 would become 4464.
        const int port = inRequest.value(QStringLiteral("server_port")).toInt();
        if (port > 0 && port <= 65535) {
            io.state.setServerPort(quint16(port));
            io.stateChanged = true;
        }
        return QJsonValue();
    });

    add(QStringLiteral("set_module"), Way::WriteOnly, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        const QString module = inRequest.value(QStringLiteral("module_name")).toString();
        // The host knows two modules; any other name leaves it where it is.
        if (module == QLatin1String("develop") || module == QLatin1String("library")) {
            io.state.setModuleName(module);
            io.stateChanged = true;
        }
        return QJsonValue();
    });

    add(QStringLiteral("get_view_info"), Way::Synchronous, [](const QJsonObject&, FakeCommandContext& io) {
        return QJsonValue(QJsonObject{{QStringLiteral("module_name"), io.state.moduleName()},
                                      {QStringLiteral("secondary_view_name"), io.state.secondaryViewName()}});
    });

    add(QStringLiteral("set_view"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        const QString view = inRequest.value(QStringLiteral("view_name")).toString();
        // A develop view brings the develop module to the front, a library view the library.
        if (kLibraryViews.contains(view))
            io.state.setModuleName(QStringLiteral("library"));
        else if (kDevelopViews.contains(view))
            io.state.setModuleName(QStringLiteral("develop"));
        else
            return QJsonValue(errorReply(QStringLiteral("unknown view")));
        // Reached only for a known view, so a refused name changes neither the module nor the
        // view.
        io.state.setSecondaryViewName(view);
        io.stateChanged = true;
        return QJsonValue(QJsonObject());
    });

    add(QStringLiteral("get_catalog_path"), Way::Synchronous, [](const QJsonObject&, FakeCommandContext& io) {
        return QJsonValue(QJsonObject{{QStringLiteral("path"), io.catalogPath}});
    });

    add(QStringLiteral("start_periodic"), Way::Synchronous, [](const QJsonObject&, FakeCommandContext& io) {
        io.state.setPeriodicStarted(true);
        io.stateChanged = true;
        return QJsonValue(QJsonObject());
    });

    add(QStringLiteral("rotate"), Way::Synchronous, [](const QJsonObject& inRequest, FakeCommandContext& io) {
        const QString direction = inRequest.value(QStringLiteral("direction")).toString();
        int quarterTurns = 0;
        if (direction == QLatin1String("left"))
            quarterTurns = -1;
        else if (direction == QLatin1String("right"))
            quarterTurns = 1;
        else
            return QJsonValue(errorReply(QStringLiteral("unknown direction")));
        // Quarter turns clockwise, 0 to 3: the target photo's own, and the catalog's count of
        // every turn asked for (there may be no target photo).
        const QString target = io.state.targetPhotoId();
        // Both counts change inside one edit, named "rotate_left" or "rotate_right", so one undo
        // takes them back together.
        io.state.applyEdit(QStringLiteral("rotate_") + direction, [&](QJsonObject& ioCatalog) {
            // Adding 4 keeps the sum from going negative, where % would give a negative result:
            // from 0, a left turn gives (0 - 1 + 4) % 4 = 3, and from 3 a right turn gives 8 % 4 =
            // 0.
            const int turns = (ioCatalog.value(QStringLiteral("rotation")).toInt() + quarterTurns + 4) % 4;
            ioCatalog.insert(QStringLiteral("rotation"), turns);
            if (target.isEmpty())
                return;
            // toObject() returns copies, so the changed record has to be put back into "photos",
            // and "photos" into the catalog. A photo without a record yet gets one that holds only
            // its rotation.
            QJsonObject photos = ioCatalog.value(QStringLiteral("photos")).toObject();
            QJsonObject record = photos.value(target).toObject();
            record.insert(QStringLiteral("rotation"), (record.value(QStringLiteral("rotation")).toInt() + quarterTurns + 4) % 4);
            photos.insert(target, record);
            ioCatalog.insert(QStringLiteral("photos"), photos);
        });
        io.stateChanged = true;
        return QJsonValue(QJsonObject());
    });

    add(QStringLiteral("undo"), Way::Synchronous, [](const QJsonObject&, FakeCommandContext& io) {
        io.state.undo();
        // Set even when there was nothing to undo, because the request itself is counted in the
        // state. The reply is the same in both cases; "get_undo_status" tells whether a step is
        // left.
        io.stateChanged = true;
        return QJsonValue(QJsonObject());
    });

    add(QStringLiteral("redo"), Way::Synchronous, [](const QJsonObject&, FakeCommandContext& io) {
        io.state.redo();
        // As with undo, the count of requests changes even when the redo stack is empty.
        io.stateChanged = true;
        return QJsonValue(QJsonObject());
    });

    add(QStringLiteral("get_undo_status"), Way::Synchronous, [](const QJsonObject&, FakeCommandContext& io) {
        return QJsonValue(QJsonObject{{QStringLiteral("can_undo"), io.state.canUndo()},
                                      {QStringLiteral("can_redo"), io.state.canRedo()}});
    });
}

} // namespace fakelr
