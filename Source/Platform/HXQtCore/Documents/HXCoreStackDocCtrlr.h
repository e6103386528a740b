#pragma once

#include "HXPhotoLocation.h"

#include "HXCore/CBaseCore.h"
#include "VOVirovuzu/HXDoc.h"

// The controller of one opened stack document: the decoded document of a photo file and where
// it came from. Reference counted; the builder makes it (HXCoreStackDocBuilder::createDocCtrlr),
// as a QDStackDocCtrlr. Any thread.
class HXCoreStackDocCtrlr : public CBaseCore {
public:
    // Holds its own references on both.
    HXCoreStackDocCtrlr(HXDocRef inDoc, HXPhotoLocation* inLocation);
    ~HXCoreStackDocCtrlr() override;
    HXCoreStackDocCtrlr(const HXCoreStackDocCtrlr&) = delete;
    HXCoreStackDocCtrlr& operator=(const HXCoreStackDocCtrlr&) = delete;

    HXDocRef document() const { return mDoc; }                   // borrowed
    HXPhotoLocation* location() const { return mLocation.get(); } // borrowed

private:
    const HXDocRef mDoc;
    const HXRef<HXPhotoLocation> mLocation;
};
