// Private folders and files on Windows: the user's profile folders, where the program keeps
// its files, are the user's alone by their access lists, so only the folders are made.

#include "HXPrivateFiles.h"

#include "HXStatus.h"

#include <QDir>
#include <QFileInfo>

int HXCreatePrivateFolder(const QString& inPath, QString* outError)
{
    if (!inPath.isEmpty() && QDir().mkpath(inPath))
        return kHXStatusOK;
    if (outError)
        *outError = QStringLiteral("%1: the folder cannot be made").arg(inPath);
    return kHXStatusIOError;
}

int HXMakePrivate(const QString& inPath)
{
    const QFileInfo info(inPath);
    return info.exists() || info.isSymLink() ? kHXStatusOK : kHXStatusNotFound;
}
