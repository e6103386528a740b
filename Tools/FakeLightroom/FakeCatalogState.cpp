/*
 * Keeps the host's state in one JSON object, mRoot, which starts from defaults that load()
 * overlays with a state file. Only what lies under "catalog" can be undone; the selection, active
 * source, module and the like change in place with no step recorded. Edits go through applyEdit(),
 * which stores the new catalog, pushes the way back onto the undo stack and empties the redo
 * stack; undo() and redo() carry a step across through moveTop(), which reverses it with
 * applyChanges(). mStackBytes holds the size of each stack entry outside the JSON, so a change to
 * a stack must be made in both places.
 */
#include "FakeCatalogState.h"

#include "FakeCatalog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace fakelr {

namespace {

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
const QString kKeyBefore = QStringLiteral("before");   // a whole catalog, in state files of version 2
const QString kKeyRestore = QStringLiteral("restore"); // what taking the step puts back
const QString kKeyTarget = QStringLiteral("target_photo_id");
const QString kKeySelection = QStringLiteral("selected_photo_ids");
const QString kKeyActiveSource = QStringLiteral("active_source");
const QString kKeySelectedMask = QStringLiteral("selected_mask_id");
const QString kKeyPhotos = QStringLiteral("photos");

// A state file is a few kilobytes; anything far larger is not ours.
const qint64 kMaxStateBytes = 256LL * 1024 * 1024;

// load() lays a file's members over this object, so a member added here is also present after
// reading an older file that lacks it.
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
    // "photos" starts empty: a photo gets a record with its first edit, and photo() answers with
    // defaults until then.
    root.insert(kKeyCatalog, QJsonObject{{QStringLiteral("rotation"), 0}, {kKeyPhotos, QJsonObject()}});
    root.insert(kKeyTarget, QString());
    root.insert(kKeySelection, QJsonArray());
    root.insert(kKeyActiveSource, QJsonObject());
    root.insert(kKeySelectedMask, QString());
    root.insert(kKeyUndoStack, QJsonArray());
    root.insert(kKeyRedoStack, QJsonArray());
    return root;
}


// Undo and redo entries hold what their step puts back, not a copy of the catalog: the catalog's
// own members and, under "photos", for each photo the step changed either null (the photo had
// no record) or the members it puts back, null for a member to remove. Members are never null
// in a record, so null can mark what was absent.

// The members of inTarget that differ from inCurrent, and null for those inTarget lacks.
QJsonObject differingMembers(const QJsonObject& inTarget, const QJsonObject& inCurrent, const QString& inSkipped = QString())
{
    // With a target of {a:1, b:2} and a current {a:1, b:3, c:4} the result is {b:2, c:null}: a is
    // equal and left out, b takes the target's value, and c has to go. inSkipped names a member
    // the caller compares by itself.
    QJsonObject diff;
    for (auto it = inTarget.begin(); it != inTarget.end(); ++it) {
        if (it.key() != inSkipped && inCurrent.value(it.key()) != it.value())
            diff.insert(it.key(), it.value());
    }
    for (auto it = inCurrent.begin(); it != inCurrent.end(); ++it) {
        if (it.key() != inSkipped && !inTarget.contains(it.key()))
            diff.insert(it.key(), QJsonValue::Null);
    }
    return diff;
}

// What turns the catalog inCurrent back into inTarget. Records that an edit left alone share
// their data with the catalog before it, so comparing them costs little.
QJsonObject changesTo(const QJsonObject& inTarget, const QJsonObject& inCurrent)
{
    // "photos" is skipped here and compared photo by photo below; taken as an ordinary member, one
    // changed rating would store the records of all photos in the step.
    QJsonObject changes = differingMembers(inTarget, inCurrent, kKeyPhotos);
    const QJsonObject target = inTarget.value(kKeyPhotos).toObject();
    const QJsonObject current = inCurrent.value(kKeyPhotos).toObject();
    QJsonObject photos;
    for (auto it = target.begin(); it != target.end(); ++it) {
        // For a photo without a record in inCurrent this is undefined, which differs from any
        // record and reads as an empty object, so the whole target record goes into the changes.
        const QJsonValue now = current.value(it.key());
        if (now != it.value())
            photos.insert(it.key(), differingMembers(it.value().toObject(), now.toObject()));
    }
    for (auto it = current.begin(); it != current.end(); ++it) {
        if (!target.contains(it.key()))
            photos.insert(it.key(), QJsonValue::Null);
    }
    // Left out when no photo differs; applyChanges() reads a missing "photos" as empty and then
    // leaves the catalog's photos alone.
    if (!photos.isEmpty())
        changes.insert(kKeyPhotos, photos);
    return changes;
}

// Puts inChanges into the catalog and returns what puts the catalog back as it was.
QJsonObject applyChanges(QJsonObject& ioCatalog, const QJsonObject& inChanges)
{
    // Filled with each old value before that value is overwritten. Applying {rotation:1} to a
    // catalog with rotation 0 returns {rotation:0}, and applying that returns {rotation:1} again,
    // which is what lets a step travel between undo and redo any number of times.
    QJsonObject opposite;
    for (auto it = inChanges.begin(); it != inChanges.end(); ++it) {
        if (it.key() == kKeyPhotos)
            continue;
        opposite.insert(it.key(), ioCatalog.contains(it.key()) ? ioCatalog.value(it.key()) : QJsonValue(QJsonValue::Null));
        if (it.value().isNull())
            ioCatalog.remove(it.key());
        else
            ioCatalog.insert(it.key(), it.value());
    }
    const QJsonObject changedPhotos = inChanges.value(kKeyPhotos).toObject();
    if (changedPhotos.isEmpty())
        return opposite;
    QJsonObject photos = ioCatalog.value(kKeyPhotos).toObject();
    QJsonObject oppositePhotos;
    for (auto it = changedPhotos.begin(); it != changedPhotos.end(); ++it) {
        const QString uuid = it.key();
        // Three cases for the way back: a photo with no record yet is to be removed again (null),
        // a record about to be removed is kept whole, and a record about to change keeps just the
        // members this step touches.
        if (!photos.contains(uuid)) {
            oppositePhotos.insert(uuid, QJsonValue::Null);
        } else if (it.value().isNull()) {
            oppositePhotos.insert(uuid, photos.value(uuid));
        } else {
            const QJsonObject record = photos.value(uuid).toObject();
            const QJsonObject changed = it.value().toObject();
            QJsonObject members;
            for (auto m = changed.begin(); m != changed.end(); ++m)
                members.insert(m.key(), record.contains(m.key()) ? record.value(m.key()) : QJsonValue(QJsonValue::Null));
            oppositePhotos.insert(uuid, members);
        }
        if (it.value().isNull()) {
            photos.remove(uuid);
            continue;
        }
        // A photo without a record starts from an empty object here, so a record that an earlier
        // step removed is rebuilt entirely from the members in the changes.
        QJsonObject record = photos.value(uuid).toObject();
        const QJsonObject members = it.value().toObject();
        for (auto m = members.begin(); m != members.end(); ++m) {
            if (m.value().isNull())
                record.remove(m.key());
            else
                record.insert(m.key(), m.value());
        }
        photos.insert(uuid, record);
    }
    ioCatalog.insert(kKeyPhotos, photos);
    opposite.insert(kKeyPhotos, oppositePhotos);
    return opposite;
}

// The length of the entry as compact JSON: the measure that kMaxUndoBytes limits, not the memory
// the entry takes.
qint64 entryBytes(const QJsonValue& inEntry)
{
    return QJsonDocument(inEntry.toObject()).toJson(QJsonDocument::Compact).size();
}

// A stack of a state file of version 2 holds whole catalogs: each entry becomes the changes from
// the catalog of the step above it (the current catalog for the top) to its own. Placeholder
// entries, which held none, change nothing.
QJsonArray snapshotsToChanges(const QJsonArray& inStack, const QJsonObject& inCatalog)
{
    QJsonArray converted;
    QJsonObject above = inCatalog;
    // Walks from the newest entry down, since each step is relative to the catalog left by undoing
    // the one above it. For a stack [A, B] and the catalog C, B becomes the changes from C to B
    // and A those from B to A; prepend keeps the oldest first.
    for (qsizetype i = inStack.size() - 1; i >= 0; --i) {
        const QJsonObject entry = inStack.at(i).toObject();
        QJsonObject step{{kKeyEdit, entry.value(kKeyEdit)}};
        if (entry.contains(kKeyBefore)) {
            const QJsonObject snapshot = entry.value(kKeyBefore).toObject();
            step.insert(kKeyRestore, changesTo(snapshot, above));
            // Moves on only for an entry that held a catalog, so the step below a placeholder is
            // compared with the nearest snapshot above it.
            above = snapshot;
        }
        converted.prepend(step);
    }
    return converted;
}

} // namespace

// load() tests for files below 3 with the number itself and not with this constant, because 3 is
// where entries began to hold changes; raising kVersion must not send files of version 3 through
// that conversion.
const int FakeCatalogState::kVersion = 3;
const int FakeCatalogState::kMaxUndoSteps = 100;
const qint64 FakeCatalogState::kMaxUndoBytes = 1024 * 1024;

FakeCatalogState::FakeCatalogState()
    : mRoot(defaultState())
{
}

// A missing file counts as success and leaves the state as it is. Every failure returns before
// mRoot is assigned, so a file that cannot be used changes nothing and is only reported in
// outError.
bool FakeCatalogState::load(const QString& inPath, QString* outError)
{
    QFile file(inPath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *outError = QStringLiteral("cannot read the state file %1: %2").arg(inPath, file.errorString());
        return false;
    }
    // Checked before readAll() below, which would bring the whole file into memory.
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
    const QJsonObject loaded = doc.object();
    // Replaces whole top-level members: a "catalog" from the file takes the place of the default
    // one and is not merged with it.
    for (auto it = loaded.begin(); it != loaded.end(); ++it)
        root.insert(it.key(), it.value());
    // Asks the loaded object, not root: root already carries the default version, which would hide
    // that a file has none. A file without a version reads as 0 and is converted.
    if (loaded.value(kKeyVersion).toInt() < 3) {
        const QJsonObject catalogPart = root.value(kKeyCatalog).toObject();
        root.insert(kKeyUndoStack, snapshotsToChanges(root.value(kKeyUndoStack).toArray(), catalogPart));
        root.insert(kKeyRedoStack, snapshotsToChanges(root.value(kKeyRedoStack).toArray(), catalogPart));
    }
    root.insert(kKeyVersion, kVersion);
    mRoot = root;
    // The sizes are not part of the file, so they are measured again from the entries. This has to
    // come after the conversion above, which changes the entries, and before trimStack(), which
    // relies on one size per entry.
    mStackBytes[0].clear();
    mStackBytes[1].clear();
    for (int which = 0; which < 2; ++which) {
        for (const QJsonValue& entry : mRoot.value(stackKey(which)).toArray())
            mStackBytes[which].append(entryBytes(entry));
        trimStack(which);
    }
    return true;
}

QString FakeCatalogState::moduleName() const { return mRoot.value(kKeyModule).toString(); }
void FakeCatalogState::setModuleName(const QString& inModule) { mRoot.insert(kKeyModule, inModule); }
QString FakeCatalogState::secondaryViewName() const { return mRoot.value(kKeyView).toString(); }
void FakeCatalogState::setSecondaryViewName(const QString& inView) { mRoot.insert(kKeyView, inView); }
bool FakeCatalogState::periodicStarted() const { return mRoot.value(kKeyPeriodic).toBool(); }
void FakeCatalogState::setPeriodicStarted(bool inStarted) { mRoot.insert(kKeyPeriodic, inStarted); }
quint16 FakeCatalogState::serverPort() const { return quint16(mRoot.value(kKeyServerPort).toInt()); }
void FakeCatalogState::setServerPort(quint16 inPort) { mRoot.insert(kKeyServerPort, int(inPort)); }
// The result is a copy; a change to it takes effect only once it is inserted into mRoot again, as
// applyEdit() and moveTop() do.
QJsonObject FakeCatalogState::catalog() const { return mRoot.value(kKeyCatalog).toObject(); }

QString FakeCatalogState::stackKey(int inWhich)
{
    return inWhich == kUndo ? kKeyUndoStack : kKeyRedoStack;
}

// Appends at the end, so the last entry is the next step to take and the first is the oldest. The
// size goes in at the same position before trimStack() compares the two limits.
void FakeCatalogState::pushStep(int inWhich, const QJsonObject& inEntry)
{
    QJsonArray stack = mRoot.value(stackKey(inWhich)).toArray();
    stack.append(inEntry);
    mRoot.insert(stackKey(inWhich), stack);
    mStackBytes[inWhich].append(entryBytes(inEntry));
    trimStack(inWhich);
}

// The oldest steps fall off past kMaxUndoSteps or kMaxUndoBytes; the newest always stays, so
// the latest edit can be undone however large it was.
void FakeCatalogState::trimStack(int inWhich)
{
    QList<qint64>& bytes = mStackBytes[inWhich];
    qint64 total = 0;
    for (qint64 size : bytes)
        total += size;
    int drop = 0;
    // Counts how many of the oldest entries to drop. Sizes of 600000, 300000 and 300000 add up to
    // 1200000, over the limit of 1048576, so the first goes and 600000 remain; a single entry of
    // 2000000 stays because one entry is never dropped.
    while (bytes.size() - drop > 1 && (bytes.size() - drop > kMaxUndoSteps || total > kMaxUndoBytes))
        total -= bytes.at(drop++);
    if (drop == 0)
        return;
    QJsonArray stack = mRoot.value(stackKey(inWhich)).toArray();
    for (int i = 0; i < drop; ++i)
        stack.removeFirst();
    bytes.remove(0, drop);
    mRoot.insert(stackKey(inWhich), stack);
}

// Records a step and empties the redo stack even if inChange alters nothing. The redo steps must
// go because they hold changes relative to the catalog before this edit, and would mix old values
// into the new one.
void FakeCatalogState::applyEdit(const QString& inEditName, const std::function<void(QJsonObject&)>& inChange)
{
    const QJsonObject before = catalog();
    QJsonObject after = before;
    inChange(after);
    mRoot.insert(kKeyCatalog, after);
    // The target comes first: these are the changes from after back to before. Raising a stored
    // rating from 0 to 3 records just {rating:0} for that photo.
    pushStep(kUndo, QJsonObject{{kKeyEdit, inEditName}, {kKeyRestore, changesTo(before, after)}});
    mRoot.insert(kKeyRedoStack, QJsonArray());
    mStackBytes[kRedo].clear();
}

bool FakeCatalogState::canUndo() const { return !mRoot.value(kKeyUndoStack).toArray().isEmpty(); }
bool FakeCatalogState::canRedo() const { return !mRoot.value(kKeyRedoStack).toArray().isEmpty(); }

// Takes the newest step of inFrom, applies it and pushes its reverse onto inTo under the same edit
// name. Unlike applyEdit() it leaves the rest of both stacks in place, so several undos can be
// redone in turn. Returns false, with nothing changed, when inFrom is empty.
bool FakeCatalogState::moveTop(int inFrom, int inTo)
{
    QJsonArray from = mRoot.value(stackKey(inFrom)).toArray();
    if (from.isEmpty())
        return false;
    const QJsonObject top = from.last().toObject();
    from.removeLast();
    mRoot.insert(stackKey(inFrom), from);
    mStackBytes[inFrom].removeLast();
    QJsonObject catalogPart = catalog();
    // The step taken the other way puts back what this one changes.
    const QJsonObject opposite = applyChanges(catalogPart, top.value(kKeyRestore).toObject());
    mRoot.insert(kKeyCatalog, catalogPart);
    pushStep(inTo, QJsonObject{{kKeyEdit, top.value(kKeyEdit)}, {kKeyRestore, opposite}});
    return true;
}

bool FakeCatalogState::undo()
{
    // Counts the request before looking at the stack, so an undo with nothing to take back is
    // counted too.
    mRoot.insert(kKeyUndoRequests, mRoot.value(kKeyUndoRequests).toInt() + 1);
    return moveTop(kUndo, kRedo);
}

bool FakeCatalogState::redo()
{
    mRoot.insert(kKeyRedoRequests, mRoot.value(kKeyRedoRequests).toInt() + 1);
    return moveTop(kRedo, kUndo);
}

// Replaces both stacks, dropping the steps they held, with one placeholder or none each. The sizes
// are set to match, since moveTop() removes one along with each entry.
void FakeCatalogState::setUndoable(bool inCanUndo, bool inCanRedo)
{
    // Placeholder edits put nothing back: undoing them leaves the catalog as it is.
    const QJsonObject placeholder{{kKeyEdit, QStringLiteral("host_edit")}};
    mRoot.insert(kKeyUndoStack, inCanUndo ? QJsonArray{placeholder} : QJsonArray());
    mRoot.insert(kKeyRedoStack, inCanRedo ? QJsonArray{placeholder} : QJsonArray());
    mStackBytes[kUndo] = inCanUndo ? QList<qint64>{entryBytes(placeholder)} : QList<qint64>();
    mStackBytes[kRedo] = inCanRedo ? QList<qint64>{entryBytes(placeholder)} : QList<qint64>();
}

// Fits the state to the photos now in the folder. The target is settled first because an emptied
// selection falls back on it: with a stored selection of [a, b] and both files gone, the first
// photo present becomes target and sole selection. An empty catalog leaves both empty.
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
    if (selection.isEmpty() && !targetPhotoId().isEmpty())
        selection.append(targetPhotoId());
    setSelectedPhotoIds(selection);
    const QJsonObject source = activeSource();
    const bool isFolder = source.value(QStringLiteral("source_type")).toString() == QLatin1String("LrFolder");
    // A source of another type is kept as it is, since only a folder source can be checked against
    // the catalog folder.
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

// Lays the stored members over the defaults, so a caller finds every default member even for an
// unknown uuid or a partial record. Nothing is stored by reading.
QJsonObject FakeCatalogState::photo(const QString& inUuid) const
{
    QJsonObject record = defaultPhotoRecord();
    const QJsonObject stored = catalog().value(kKeyPhotos).toObject().value(inUuid).toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// All the photos change within one applyEdit(), so a single undo takes the whole batch back. A
// uuid listed twice is changed twice, the second time from the result of the first.
void FakeCatalogState::editPhotos(const QString& inEditName, const QStringList& inUuids,
                                  const std::function<void(const QString&, QJsonObject&)>& inChange)
{
    applyEdit(inEditName, [&](QJsonObject& ioCatalog) {
        QJsonObject photos = ioCatalog.value(kKeyPhotos).toObject();
        for (const QString& uuid : inUuids) {
            // inChange gets a record completed with defaults, and that full record is stored. If
            // the photo had none before, the undo step holds null for it, and undoing removes the
            // record instead of writing defaults.
            QJsonObject record = defaultPhotoRecord();
            const QJsonObject stored = photos.value(uuid).toObject();
            for (auto it = stored.begin(); it != stored.end(); ++it)
                record.insert(it.key(), it.value());
            inChange(uuid, record);
            photos.insert(uuid, record);
        }
        ioCatalog.insert(kKeyPhotos, photos);
    });
}

} // namespace fakelr
