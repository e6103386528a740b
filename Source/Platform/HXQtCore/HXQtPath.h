#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QHash>
#include <QMetaType>
#include <QString>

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
    bool isEmpty() const { return mPath.isEmpty(); }

    QString fileName() const;      // last component
    QString baseName() const;      // last component without its final suffix
    QString suffix() const;        // final suffix without the dot, lower case as stored
    HXQtPath parent() const;       // empty for a path without a folder part
    HXQtPath child(const QString& inName) const;

    bool exists() const;
    bool isFile() const;
    bool isDirectory() const;
    // Creates the folder and missing parents; kHXStatusIOError on failure.
    int createDirectory() const;

    bool operator==(const HXQtPath& inOther) const { return mPath == inOther.mPath; }
    bool operator!=(const HXQtPath& inOther) const { return mPath != inOther.mPath; }
    bool operator<(const HXQtPath& inOther) const { return mPath < inOther.mPath; }

private:
    QString mPath;
};

inline size_t qHash(const HXQtPath& inPath, size_t inSeed = 0) { return qHash(inPath.path(), inSeed); }
Q_DECLARE_METATYPE(HXQtPath)

namespace HXQtPathUtils {
// The user's application-data folder of a product (the XDG data folder plus the product key);
// not created here.
HXQtPath getUserAppDataPathForProductPath(CFStringRef inProductKey);
HXQtPath getHomePath();
HXQtPath getTempPath();
} // namespace HXQtPathUtils

namespace HXQtStringUtils {
QString createQStringFromCFStringRef(CFStringRef inString);
CFStringRef createCFStringRefFromQString(const QString& inString); // owned by the caller
// A new unique identifier text (a UUID without braces).
QString createUniqueID();
} // namespace HXQtStringUtils
