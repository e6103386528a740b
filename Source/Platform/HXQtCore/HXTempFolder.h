#pragma once

#include <QString>

// A folder of the program's own in the system's temporary folder, "<prefix>XXXXXX" (six letters
// or digits), private to the user, for files that live only while some work needs them (a
// photo the host exports for an analysis). It is held while the object lives, so that no run
// of the program (a second instance, another session of the same user) takes it for a leftover,
// and removed with everything in it when the object goes. A run that crashes or is killed
// cannot remove its folders; removeLeftovers at the next start does.
class HXTempFolder {
public:
    // Makes and holds the folder; isValid tells whether that worked.
    explicit HXTempFolder(const QString& inPrefix);
    ~HXTempFolder();
    HXTempFolder(const HXTempFolder&) = delete;
    HXTempFolder& operator=(const HXTempFolder&) = delete;

    bool isValid() const { return !mPath.isEmpty(); }
    QString path() const { return mPath; }
    QString errorString() const { return mError; }

    // Removes what runs of the program left behind: only entries directly in inFolder (the
    // temporary folder when empty) named "<inPrefix>XXXXXX", that are real folders (no links),
    // that this user owns, and that no running program holds. Links inside are removed, never
    // followed. Returns how many folders it removed.
    static int removeLeftovers(const QString& inPrefix, const QString& inFolder = QString());

private:
    QString mPath;
    QString mError;
    int mHold = -1;   // what holds the folder (a descriptor with its lock)
};
