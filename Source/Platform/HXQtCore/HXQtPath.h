#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QString>

#include <string>

// A file path. Held with '/' separators and no trailing separator (except for the root);
// an empty path names nothing.
class HXQtPath {
public:
    HXQtPath() = default;
    explicit HXQtPath(const QString& inPath) { setPath(inPath); }

    void setPath(const QString& inPath);
    // Takes the local file path of a file URL. Returns kHXStatusBadInput (path left empty)
    // when the URL is not a local file.
    int setPath(CFURLRef inUrl, bool inIsDirectory, int inFlags);

    const QString& path() const { return mPath; }
    QString nativePath() const;
    // The path as the operating system writes it (the native separators).
    QString platformSpecificPath() const { return nativePath(); }
    bool isEmpty() const { return mPath.isEmpty(); }

    QString fileName() const;      // last component
    QString baseName() const;      // last component without its final suffix
    QString suffix() const;        // final suffix without the dot, lower case as stored
    HXQtPath parent() const;       // empty for a path without a folder part
    HXQtPath child(const QString& inName) const;

    bool exists() const;
    bool isFile() const;
    bool isDirectory() const;
    // Whether the suffix is one of the camera raw formats (DNG included), in any letter case.
    // Only the name is looked at, never the file.
    bool isRawPhoto() const;
    // Creates the folder and missing parents, each one it makes private to the user (0700,
    // whatever the umask); an existing folder is made private too (HXCore/HXPrivateFiles.h).
    // kHXStatusIOError on failure.
    int createDirectory() const;

    bool operator==(const HXQtPath& inOther) const { return mPath == inOther.mPath; }
    bool operator!=(const HXQtPath& inOther) const { return mPath != inOther.mPath; }
    bool operator<(const HXQtPath& inOther) const { return mPath < inOther.mPath; }

private:
    QString mPath;
};

// Which paths name photos a catalog holds: the still-image formats (JPEG, PNG, TIFF, PSD, HEIF
// and the camera raw formats), told by the suffix in any letter case. Only the name is looked
// at, never the file. Any thread.
class HXQtPathFilter {
public:
    HXQtPathFilter() = delete;
    static bool isPhoto(const HXQtPath& inPath);
};

inline size_t qHash(const HXQtPath& inPath, size_t inSeed = 0) { return qHash(inPath.path(), inSeed); }
Q_DECLARE_METATYPE(HXQtPath)

// The user folders that HXQtPathUtils::getFolderPath knows, by the platform's numbers.
enum HXFolderType : int {
    kHXFolderTypeUserDocuments = 16,   // the user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents)
};

namespace HXQtPathUtils {
// The user's application-data folder of a product (the XDG data folder plus the product key);
// not created here.
HXQtPath getUserAppDataPathForProductPath(CFStringRef inProductKey);
// The product's data folder installed with the program (<program folder>/../share/<key>),
// whether or not it exists; empty for an empty key or before the application object exists.
HXQtPath getSystemDataPathForProduct(CFStringRef inProductKey);
// The folder the maker's products share for their extras (presets common to all of them):
// the XDG data folder plus "Halvex/Extras". With inCreate it is made when missing. Empty when
// the data folder is unknown.
HXQtPath getExtrasFolderPath(bool inCreate);
HXQtPath getHomePath();
HXQtPath getTempPath();

// File operations that never leave a half-written file under the target's name and, but for
// copyFileReplacing, never replace one: an existing target is kHXStatusBadInput and nothing
// changes. A missing source is kHXStatusNotFound, any other failure kHXStatusIOError. Logged.
// Renames a file (within one file system, atomically).
int moveFile(const HXQtPath& inSource, const HXQtPath& inTarget);
// Copies a file: the copy is written under a temporary name beside the target, then named.
int copyFile(const HXQtPath& inSource, const HXQtPath& inTarget);
// The same, replacing the target when it exists (in one step: the old file stays whole until
// the new one takes its name).
int copyFileReplacing(const HXQtPath& inSource, const HXQtPath& inTarget);
// Deletes a file (never a folder); a missing file is kHXStatusNotFound.
int deleteItem(const HXQtPath& inPath);

// The folder inName inside the user folder of inType; nothing is created. kHXStatusBadInput
// for a type this platform does not know or a name that is not one plain folder name,
// kHXStatusNotFound when the system names no such user folder; outPath is then empty.
int getFolderPath(HXFolderType inType, const QString& inName, HXQtPath& outPath);
// Creates the folder and its missing parents (HXQtPath::createDirectory); kHXStatusIOError.
int createFolder(const HXQtPath& inPath);
// Makes a file the program wrote private to the user (0600), or a folder and everything in it
// (folders 0700, files 0600), whatever the umask; links are not followed (HXCore/HXPrivateFiles.h).
// kHXStatusNotFound for a missing path.
int makePrivate(const HXQtPath& inPath);
// Creates the folder when it is missing and makes it and everything in it private: a folder of
// the program's that an older version made under a permissive umask is closed once it is used.
// outError (may be null) says why it failed.
int createPrivateTree(const HXQtPath& inFolder, QString* outError = nullptr);
// Replaces the file's content with inBytes through a temporary file beside it, so a reader
// never sees half a file; kHXStatusIOError (the old content stays).
int writeFileContents(const HXQtPath& inPath, const QByteArray& inBytes);
// A free name beside a damaged file or folder to move it to (".damaged", ".damaged-2", ...),
// so that a damaged store is kept rather than deleted.
QString setAsideName(const QString& inPath);
} // namespace HXQtPathUtils

namespace HXQtStringUtils {
QString createQStringFromCFStringRef(CFStringRef inString);
CFStringRef createCFStringRefFromQString(const QString& inString); // owned by the caller
// The text as UTF-8 in a std::string (the presets service's identifiers).
std::string createUnicodeStdString(const QString& inString);
// A new unique identifier text (a UUID without braces).
QString createUniqueID();
// Writes the text to the log as one message.
void HXLogQString(const QString& inText);
} // namespace HXQtStringUtils
