#pragma once

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"

#include <QString>

// Where a photo is: the file that stack documents open. Reference counted; never changes.
class HXPhotoLocation : public CBaseCore {
public:
    explicit HXPhotoLocation(const HXQtPath& inPath) : mPath(inPath) {}

    const HXQtPath& path() const { return mPath; }
    QString fileName() const { return mPath.fileName(); }

private:
    const HXQtPath mPath;
};

// Makes locations for paths.
class HXPhotoLocationFactory {
public:
    // A new location (one reference, the caller's) for the file at inPath. kHXStatusNotFound for
    // a path that names no file; *outLocation is then null.
    static int initialize(const HXQtPath& inPath, HXPhotoLocation** outLocation);
};
