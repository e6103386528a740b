#pragma once

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"
#include "HXQtCore/Vectors/HXCoreMLVectorDatabase.h"

#include <QImage>
#include <QString>

// The program's handle of one look file ("<name>.db" in the Looks folder): its path and name,
// the mode it is opened in, the open vector database and the cached icon. Reference counted:
// held by the controller's list, by each job working on the look and by short-lived locals.
// Created, renamed and switched between modes on the GUI thread; jobs use the database.
class KVLookDBInfo : public CBaseCore {
public:
    // The shape of a look's vectors: one image embedding of 640 values.
    static constexpr int kEmbeddingLength = 640;

    // The name is the file's base name; nothing is opened yet.
    KVLookDBInfo(const HXQtPath& inPath, bool inReadOnly);
    // A look whose file does not carry its name yet (a new look learned under a temporary
    // name); rename(name()) gives the file its name.
    KVLookDBInfo(const HXQtPath& inPath, const QString& inName, bool inReadOnly);
    ~KVLookDBInfo() override;

    // Opens the look file in the current mode (writable: creating it when missing).
    int open();
    // Reopens in the other mode; nothing (0) when the mode is already inReadOnly. When the
    // reopen fails the look is opened again in its old mode, so it stays usable.
    int setReadOnly(bool inReadOnly);
    // Moves the file to "<new name>.db" in the same folder and reopens it there. An existing
    // file of that name is never replaced (kHXStatusBadInput); a failed move or reopen leaves
    // the file, the name, the path and the open database as they were.
    int rename(const QString& inNewName);
    // Closes the database (before the file is deleted); jobs keep their own references.
    void close() { mDatabase.reset(); }

    const QString& name() const { return mName; }
    const HXQtPath& path() const { return mPath; }
    bool isReadOnly() const { return mReadOnly; }
    // Borrowed; null while closed.
    HXCoreMLVectorDatabase* database() const { return mDatabase.get(); }
    // A reference for a job: the database stays alive while the job uses it, whatever
    // happens to the look.
    HXRef<HXCoreMLVectorDatabase> databaseRef() const { return mDatabase; }
    const QImage& icon() const { return mIcon; }
    void setIcon(const QImage& inIcon) { mIcon = inIcon; }

    // The file name of a look: "<name>.db".
    static QString fileNameFor(const QString& inName);
    // The options of every open of a look file.
    static HXCoreMLVectorDatabaseOptions databaseOptions(bool inReadOnly);

private:
    HXRef<HXCoreMLVectorDatabase> mDatabase;
    bool mReadOnly;
    HXQtPath mPath;
    QString mName;
    QImage mIcon;
};
