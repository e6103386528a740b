#pragma once

#include "KVFaceAnalysis.h"

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"
#include "HXQtCore/Images/HXImageCache.h"

#include <QString>

class KVDatabase;

// The face crops of the photos the Faces pane has shown, kept beside the catalog: the crops in
// an image cache of their own (the store "FacesCache/Database.db" in the data folder, keyed by
// photo id and face id, never by file names), the list of a photo's face ids in the database
// under "face-analysis-%1". The controller opens one when the link is up and hands it to every
// Face job. Used from one job thread at a time.
class KVFacesCache : public CBaseCore {
public:
    KVFacesCache() = default;
    ~KVFacesCache() override = default;

    // Makes "FacesCache" in the data folder when missing and opens the crop store in it.
    int open(const HXQtPath& inDataFolder, KVDatabase* inDatabase);
    // The crops of the photo. outFound is false when the photo was never done, and also when a
    // crop of its list is missing or damaged: it is then done again and its entry rewritten.
    int loadFaces(const QString& inPhotoID, KVFaceAnalysis& outFaces, bool& outFound);
    // The crops first, then the list: a list is never stored before all its crops are. The
    // crops of the list it replaces that the new one does not name are removed after it.
    int saveFaces(const QString& inPhotoID, const KVFaceAnalysis& inFaces);

    HXRef<HXImageCache> mImageCache;
    KVDatabase* mDatabase = nullptr;   // borrowed
};
