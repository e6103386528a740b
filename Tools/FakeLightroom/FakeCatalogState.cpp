/*
 * Keeps the host's whole state in one JSON object, mRoot, which load() and save() move to and from
 * a file and the getters and setters read and write directly. Changes to the catalog member go
 * through applyEdit(), which records the earlier catalog on the undo stack; undo() and redo() then
 * pass entries between the two stacks. Module, view, port, target, selection, source and mask lie
 * outside the catalog member, so undoing an edit leaves them alone. adoptCatalog() fits the
 * target, selection and source to the photos of a scanned FakeCatalog.
 */
#include "FakeCatalogState.h"

#include "FakeCatalog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace fakelr {

namespace {

// These strings are the names in the saved file. After a rename, load() would keep the old member
// as an unknown one and give the new name its default.
const QString kKeyVersion = QStringLiteral("version");
const QString kKeyModule = QStringLiteral("module_name");
const QString kKeyView = QStringLiteral("secondary_view_name");
const QString kKeyPeriodic = QStringLiteral("periodic_started");
const QString kKeyServerPort = QStringLiteral("server_port");
const QString kKeyUndoRequests = QStringLiteral("undo_requests");
const QString kKeyRedoRequests = QStringLiteral("redo_requests");
const QString kKeyCatalog = QStringLiteral("catalog");
const QString kKeyUndoStack = QStringLiteral("undo_stack");
const QString kKeyRedoStack = QStringLiteral("redo_stack");
const QString kKeyEdit = QStringLiteral("edit");
const QString kKeyBefore = QStringLiteral("before");
const QString kKeyTarget = QStringLiteral("target_photo_id");
const QString kKeySelection = QStringLiteral("selected_photo_ids");
const QString kKeyActiveSource = QStringLiteral("active_source");
const QString kKeySelectedMask = QStringLiteral("selected_mask_id");
const QString kKeyPhotos = QStringLiteral("photos");

// A state file is a few kilobytes; anything far larger is not ours.
const qint64 kMaxStateBytes = 256LL * 1024 * 1024;

// A complete state: load() lays a file's members over this one, so a new top-level member needs an
// entry here to have a default when an older file lacks it.
QJsonObject defaultState()
{
    QJsonObject root;
    root.insert(kKeyVersion, FakeCatalogState::kVersion);
    root.insert(kKeyModule, QStringLiteral("library"));
    root.insert(kKeyView, QStringLiteral("grid"));
    root.insert(kKeyPeriodic, false);
    root.insert(kKeyServerPort, 0);
    root.insert(kKeyUndoRequests, 0);
    root.insert(kKeyRedoRequests, 0);
    root.insert(kKeyCatalog, QJsonObject{{QStringLiteral("rotation"), 0}, {kKeyPhotos, QJsonObject()}});
    root.insert(kKeyTarget, QString());
    root.insert(kKeySelection, QJsonArray());
    root.insert(kKeyActiveSource, QJsonObject());
    root.insert(kKeySelectedMask, QString());
    root.insert(kKeyUndoStack, QJsonArray());
    root.insert(kKeyRedoStack, QJsonArray());
    return root;
}

} // namespace

const int FakeCatalogState::kVersion = 2;
// Each undo entry holds a full copy of the catalog member and is saved with the state, so this
// limit also bounds how large the file grows.
const int FakeCatalogState::kMaxUndoSteps = 100;

FakeCatalogState::FakeCatalogState()
    : mRoot(defaultState())
{
}

// A file that does not exist counts as success and leaves the state as it was, which is the
// default state on a new object. On failure mRoot is untouched too, because the merged object
// replaces it only at the end.
bool FakeCatalogState::load(const QString& inPath, QString* outError)
{
    QFile file(inPath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *outError = QStringLiteral("cannot read the state file %1: %2").arg(inPath, file.errorString());
        return false;
    }
    // Checked before readAll(), so an oversized file is never read into memory.
    if (file.size() > kMaxStateBytes) {
        *outError = QStringLiteral("the state file %1 is too large").arg(inPath);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *outError = QStringLiteral("the state file %1 is not a JSON object: %2").arg(inPath, parseError.errorString());
        return false;
    }
    // Members missing from an older file keep their defaults; members we do not know stay.
    QJsonObject root = defaultState();
    // The merge covers the top level only: a catalog member in the file replaces the default one
    // whole. Gaps inside a photo's record are filled later, by photo() and editPhotos().
    const QJsonObject loaded = doc.object();
    for (auto it = loaded.begin(); it != loaded.end(); ++it)
        root.insert(it.key(), it.value());
    mRoot = root;
    return true;
}

bool FakeCatalogState::save(const QString& inPath, QString* outError) const
{
    // QSaveFile writes to a temporary file and puts it in place in commit(), so a failed save
    // leaves the previous state file intact. commit() also reports errors from the write before
    // it.
    QSaveFile file(inPath);
    if (!file.open(QIODevice::WriteOnly)) {
        *outError = QStringLiteral("cannot write the state file %1: %2").arg(inPath, file.errorString());
        return false;
    }
    file.write(QJsonDocument(mRoot).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        *outError = QStringLiteral("cannot write the state file %1: %2").arg(inPath, file.errorString());
        return false;
    }
    return true;
}

// Nothing is cached beside mRoot, and a member that is missing or of another JSON type reads as an
// empty string, false, 0 or an empty object.
QString FakeCatalogState::moduleName() const { return mRoot.value(kKeyModule).toString(); }
void FakeCatalogState::setModuleName(const QString& inModule) { mRoot.insert(kKeyModule, inModule); }
QString FakeCatalogState::secondaryViewName() const { return mRoot.value(kKeyView).toString(); }
void FakeCatalogState::setSecondaryViewName(const QString& inView) { mRoot.insert(kKeyView, inView); }
bool FakeCatalogState::periodicStarted() const { return mRoot.value(kKeyPeriodic).toBool(); }
void FakeCatalogState::setPeriodicStarted(bool inStarted) { mRoot.insert(kKeyPeriodic, inStarted); }
quint16 FakeCatalogState::serverPort() const { return quint16(mRoot.value(kKeyServerPort).toInt()); }
void FakeCatalogState::setServerPort(quint16 inPort) { mRoot.insert(kKeyServerPort, int(inPort)); }
QJsonObject FakeCatalogState::catalog() const { return mRoot.value(kKeyCatalog).toObject(); }

// Records an undo step even when inChange alters nothing. The catalog and undo stack are read
// before inChange runs and written back after it, so inChange must work on its argument only: a
// nested applyEdit() would be overwritten.
void FakeCatalogState::applyEdit(const QString& inEditName, const std::function<void(QJsonObject&)>& inChange)
{
    QJsonObject catalogPart = catalog();
    QJsonArray undoStack = mRoot.value(kKeyUndoStack).toArray();
    undoStack.append(QJsonObject{{kKeyEdit, inEditName}, {kKeyBefore, catalogPart}});
    // A loop rather than a single removal, because a loaded file may bring a longer stack. At the
    // limit, the 101st edit drops the oldest entry.
    while (undoStack.size() > kMaxUndoSteps)
        undoStack.removeFirst();
    inChange(catalogPart);
    mRoot.insert(kKeyCatalog, catalogPart);
    mRoot.insert(kKeyUndoStack, undoStack);
    // The redo entries hold catalogs that followed from the state before this edit, so a new edit
    // discards them.
    mRoot.insert(kKeyRedoStack, QJsonArray());
}

bool FakeCatalogState::canUndo() const { return !mRoot.value(kKeyUndoStack).toArray().isEmpty(); }
bool FakeCatalogState::canRedo() const { return !mRoot.value(kKeyRedoStack).toArray().isEmpty(); }

// Takes the newest entry of one stack, restores its catalog and pushes a counterpart onto the
// other. With catalog B and an undo entry holding A, undo gives catalog A and a redo entry holding
// B. The counterpart has to be built before the catalog is replaced, or it would record A and redo
// would do nothing.
bool FakeCatalogState::moveTop(const QString& inFrom, const QString& inTo)
{
    QJsonArray from = mRoot.value(inFrom).toArray();
    if (from.isEmpty())
        return false;
    const QJsonObject top = from.last().toObject();
    from.removeLast();
    QJsonArray to = mRoot.value(inTo).toArray();
    // The entry moved across records the catalog as it is now, so the opposite step restores it.
    to.append(QJsonObject{{kKeyEdit, top.value(kKeyEdit)}, {kKeyBefore, catalog()}});
    while (to.size() > kMaxUndoSteps)
        to.removeFirst();
    if (top.contains(kKeyBefore))
        mRoot.insert(kKeyCatalog, top.value(kKeyBefore).toObject());
    mRoot.insert(inFrom, from);
    mRoot.insert(inTo, to);
    return true;
}

bool FakeCatalogState::undo()
{
    // Counts requests, not successes: the number rises even when the stack is empty and false is
    // returned.
    mRoot.insert(kKeyUndoRequests, mRoot.value(kKeyUndoRequests).toInt() + 1);
    return moveTop(kKeyUndoStack, kKeyRedoStack);
}

bool FakeCatalogState::redo()
{
    mRoot.insert(kKeyRedoRequests, mRoot.value(kKeyRedoRequests).toInt() + 1);
    return moveTop(kKeyRedoStack, kKeyUndoStack);
}

// Replaces both stacks outright, so recorded edits can no longer be undone. Each stack ends up
// with one entry or none.
void FakeCatalogState::setUndoable(bool inCanUndo, bool inCanRedo)
{
    // Placeholder edits carry no "before": undoing them leaves the catalog as it is.
    const QJsonObject placeholder{{kKeyEdit, QStringLiteral("host_edit")}};
    mRoot.insert(kKeyUndoStack, inCanUndo ? QJsonArray{placeholder} : QJsonArray());
    mRoot.insert(kKeyRedoStack, inCanRedo ? QJsonArray{placeholder} : QJsonArray());
}

// On a default state this targets and selects the first photo and makes the catalog folder the
// source. On a loaded state, ids no longer in the catalog are dropped from the selection, whose
// order is kept, while stored photo records stay even if their file is gone.
void FakeCatalogState::adoptCatalog(const FakeCatalog& inCatalog)
{
    const QStringList present = inCatalog.uuids();
    if (!present.contains(targetPhotoId()))
        setTargetPhotoId(present.isEmpty() ? QString() : present.first());
    QStringList selection;
    for (const QString& uuid : selectedPhotoIds()) {
        if (present.contains(uuid))
            selection.append(uuid);
    }
    // Runs after the target has been settled, so the selection is empty only when the catalog has
    // no photos.
    if (selection.isEmpty() && !targetPhotoId().isEmpty())
        selection.append(targetPhotoId());
    setSelectedPhotoIds(selection);
    const QJsonObject source = activeSource();
    const bool isFolder = source.value(QStringLiteral("source_type")).toString() == QLatin1String("LrFolder");
    // A source of another type is kept as it is; only a folder source can be checked against the
    // catalog.
    if (source.isEmpty() || (isFolder && !inCatalog.containsFolder(source.value(QStringLiteral("source_path")).toString()))) {
        setActiveSource(folderSource(inCatalog.folder()));
    }
}

QString FakeCatalogState::targetPhotoId() const { return mRoot.value(kKeyTarget).toString(); }
void FakeCatalogState::setTargetPhotoId(const QString& inUuid) { mRoot.insert(kKeyTarget, inUuid); }

QStringList FakeCatalogState::selectedPhotoIds() const
{
    QStringList ids;
    for (const QJsonValue& value : mRoot.value(kKeySelection).toArray())
        ids.append(value.toString());
    return ids;
}

void FakeCatalogState::setSelectedPhotoIds(const QStringList& inUuids)
{
    mRoot.insert(kKeySelection, QJsonArray::fromStringList(inUuids));
}

QJsonObject FakeCatalogState::activeSource() const { return mRoot.value(kKeyActiveSource).toObject(); }

QJsonObject FakeCatalogState::folderSource(const QString& inFolder)
{
    return QJsonObject{{QStringLiteral("source_type"), QStringLiteral("LrFolder")},
                       {QStringLiteral("source_name"), QDir(inFolder).dirName()},
                       {QStringLiteral("source_path"), inFolder}};
}
void FakeCatalogState::setActiveSource(const QJsonObject& inSource) { mRoot.insert(kKeyActiveSource, inSource); }
QString FakeCatalogState::selectedMaskId() const { return mRoot.value(kKeySelectedMask).toString(); }
void FakeCatalogState::setSelectedMaskId(const QString& inMaskId) { mRoot.insert(kKeySelectedMask, inMaskId); }

// Shared by photo() and editPhotos(), so a member added here also appears for photos whose stored
// record lacks it.
QJsonObject FakeCatalogState::defaultPhotoRecord()
{
    return QJsonObject{
        {QStringLiteral("rating"), 0},
        {QStringLiteral("pick_status"), 0},
        {QStringLiteral("color_label"), QString()},
        {QStringLiteral("develop_settings"), QJsonObject()},
        {QStringLiteral("masks"), QJsonArray()},
        {QStringLiteral("crop_rect"), QJsonObject{{QStringLiteral("left"), 0.0},
                                                  {QStringLiteral("top"), 0.0},
                                                  {QStringLiteral("right"), 1.0},
                                                  {QStringLiteral("bottom"), 1.0}}},
        {QStringLiteral("crop_angle"), 0.0},
        {QStringLiteral("black_and_white_enabled"), false},
        {QStringLiteral("look"), QString()},
        {QStringLiteral("rotation"), 0},
        {QStringLiteral("applied_presets"), QJsonArray()},
        {QStringLiteral("ai_settings_updates"), 0},
    };
}

// Returns a copy, defaults overlaid with what is stored, and an unknown uuid gives plain defaults.
// Changing the copy does not change the state; that takes editPhotos().
QJsonObject FakeCatalogState::photo(const QString& inUuid) const
{
    QJsonObject record = defaultPhotoRecord();
    const QJsonObject stored = catalog().value(kKeyPhotos).toObject().value(inUuid).toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// The whole list is one undo step, however many photos it names. An empty list still adds a step
// and clears redo, and uuids are not checked against the scanned photos.
void FakeCatalogState::editPhotos(const QString& inEditName, const QStringList& inUuids,
                                  const std::function<void(const QString&, QJsonObject&)>& inChange)
{
    applyEdit(inEditName, [&](QJsonObject& ioCatalog) {
        QJsonObject photos = ioCatalog.value(kKeyPhotos).toObject();
        for (const QString& uuid : inUuids) {
            // The record is read from the working copy each time round, so a uuid listed twice is
            // changed twice: raising a rating of 0 by 1 gives 2.
            QJsonObject record = defaultPhotoRecord();
            const QJsonObject stored = photos.value(uuid).toObject();
            for (auto it = stored.begin(); it != stored.end(); ++it)
                record.insert(it.key(), it.value());
            inChange(uuid, record);
            photos.insert(uuid, record);
        }
        // QJsonObject hands out nested objects by value, so without this insert the changed
        // records would be lost.
        ioCatalog.insert(kKeyPhotos, photos);
    });
}

} // namespace fakelr
