#pragma once

#include "HXCore/CBaseCore.h"
#include "HXQtCore/Documents/HXCoreStackDocBuilder.h"
#include "HXQtCore/Documents/HXCoreStackDocCtrlr.h"
#include "HXQtCore/Documents/HXPhotoLocation.h"
#include "VOVirovuzu/HXDoc.h"

// One photo file on its way through the document loader: where it is, the builder that
// loaded it, what the load found and the document controller once there is one. A copy takes
// its own references on everything it holds; destruction releases them.
class KVDocLoadInfo : public CBaseCore {
public:
    KVDocLoadInfo() = default;
    ~KVDocLoadInfo() override;
    KVDocLoadInfo(const KVDocLoadInfo& inOther);
    KVDocLoadInfo& operator=(const KVDocLoadInfo& inOther);

    // Each setter takes a reference of its own and drops the one it held.
    void setBuilder(HXCoreStackDocBuilder* inBuilder) { mBuilder = HXRef<HXCoreStackDocBuilder>::retain(inBuilder); }
    void setDocCtrlr(HXCoreStackDocCtrlr* inCtrlr) { mDocCtrlr = HXRef<HXCoreStackDocCtrlr>::retain(inCtrlr); }
    void setLocation(HXPhotoLocation* inLocation) { mLocation = HXRef<HXPhotoLocation>::retain(inLocation); }
    void setDoc(HXDocRef inDoc);

    // Borrowed.
    HXCoreStackDocBuilder* builder() const { return mBuilder.get(); }
    HXCoreStackDocCtrlr* docCtrlr() const { return mDocCtrlr.get(); }
    HXPhotoLocation* location() const { return mLocation.get(); }
    HXDocRef doc() const { return mDoc; }

    int mLoadStatus = 0;         // the builder's load (0: loaded)
    int mCtrlrStatus = 0;        // the document controller's creation
    bool mInvalidColor = false;  // an unsupported bit depth or colour mode
    bool mPartiallyLoaded = false;

private:
    HXRef<HXCoreStackDocBuilder> mBuilder;
    HXRef<HXCoreStackDocCtrlr> mDocCtrlr;
    HXDocRef mDoc = nullptr;     // the loader's passes leave it null
    HXRef<HXPhotoLocation> mLocation;
};
