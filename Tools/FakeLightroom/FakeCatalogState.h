#pragma once

// What Kavora has written to the stand-in host, kept as one JSON object that people and tests
// read: the module and view, the target photo, the selection, the active source, the undo
// stacks and, under "catalog" (the part that undo and redo act on), one record per photo under
// "photos" with its rating, pick, label, develop settings, masks, crop and look.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace fakelr {

// The host's catalog state. Not thread-safe: the host guards it with its own mutex.
class FakeCatalog;

class FakeCatalogState
{
public:
    static const int kVersion; // "version" of the state file
    static const int kMaxUndoSteps; // older edits fall off the undo stack
    static const qint64 kMaxUndoBytes; // and past this size of the stack's steps (compact JSON)

    FakeCatalogState();

    // A missing file leaves the defaults and succeeds; an unreadable or malformed one fails and
    // leaves the state untouched, so the file is never overwritten with less than it held.
    bool load(const QString& inPath, QString* outError);

    // What the state file holds (FakeStateWriter writes it).
    QJsonObject toJson() const { return mRoot; }

    QString moduleName() const;
    void setModuleName(const QString& inModule);
    QString secondaryViewName() const;
    void setSecondaryViewName(const QString& inView);
    bool periodicStarted() const;
    void setPeriodicStarted(bool inStarted);
    quint16 serverPort() const;
    void setServerPort(quint16 inPort);

    // The part of the state that undo and redo act on.
    QJsonObject catalog() const;
    // An undoable change of the catalog part: what it changed goes on the undo stack under
    // inEditName (the members before the change, not a copy of the catalog) and the redo stack
    // is cleared.
    void applyEdit(const QString& inEditName, const std::function<void(QJsonObject& ioCatalog)>& inChange);
    bool canUndo() const;
    bool canRedo() const;
    // Each counts the request in "undo_requests" / "redo_requests"; false when there was nothing
    // to undo or redo (the request is still counted).
    bool undo();
    bool redo();
    // Makes the stacks non-empty with placeholder edits, or empties them, leaving the catalog.
    void setUndoable(bool inCanUndo, bool inCanRedo);

    // Makes the target, the selection and the active source name photos of inCatalog: a target
    // that is gone becomes the first photo, the selection keeps the photos that are there.
    void adoptCatalog(const FakeCatalog& inCatalog);

    QString targetPhotoId() const;
    void setTargetPhotoId(const QString& inUuid);
    QStringList selectedPhotoIds() const;
    void setSelectedPhotoIds(const QStringList& inUuids);
    // {"source_type", "source_name", "source_path"}
    QJsonObject activeSource() const;
    // The active source of a folder (an absolute path), as the plug-in reports it.
    static QJsonObject folderSource(const QString& inFolder);
    void setActiveSource(const QJsonObject& inSource);
    QString selectedMaskId() const;
    void setSelectedMaskId(const QString& inMaskId);

    // A photo's record with every member present (defaults for what was never written).
    QJsonObject photo(const QString& inUuid) const;
    static QJsonObject defaultPhotoRecord();
    // One undoable edit that changes the records of inUuids (in that order).
    void editPhotos(const QString& inEditName, const QStringList& inUuids,
                    const std::function<void(const QString& inUuid, QJsonObject& ioRecord)>& inChange);

    // Free members for later command families (top level, outside undo).
    QJsonValue value(const QString& inKey) const { return mRoot.value(inKey); }
    void setValue(const QString& inKey, const QJsonValue& inValue) { mRoot.insert(inKey, inValue); }

private:
    enum { kUndo = 0, kRedo = 1 };
    static QString stackKey(int inWhich);
    bool moveTop(int inFrom, int inTo);
    void pushStep(int inWhich, const QJsonObject& inEntry);
    void trimStack(int inWhich);

    QJsonObject mRoot;
    QList<qint64> mStackBytes[2]; // the compact size of each step of the undo and redo stacks

};

} // namespace fakelr
