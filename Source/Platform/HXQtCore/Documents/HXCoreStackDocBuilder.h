#pragma once

#include "HXPhotoLocation.h"
#include "QDStackDocCtrlr.h"

#include "HXCore/CBaseCore.h"
#include "HXCore/HXProgress.h"
#include "VOVirovuzu/HXDoc.h"

class IHXHostConfig;

// Opens one photo file as a stack document: loadDoc2 decodes the file (VOVirovuzu), the two
// questions tell whether it can become a document as it is, and createDocCtrlr makes the
// document's controller. Files in 8- or 16-bit RGB are supported; a file whose composite
// leaves parts out (an alpha channel, further pages) is partially loaded and becomes a
// document only as its merged composite, when mLoadMergedComposite is set.
//
// Reference counted. One thread drives a builder; its progress handle may be cancelled from
// any thread, which makes the running or next call return kHXStatusCancelled. The calls are
// virtual so that tests can script a builder's answers.
class HXCoreStackDocBuilder : public CBaseCore {
public:
    // inHost may be null (the platform's defaults).
    explicit HXCoreStackDocBuilder(const IHXHostConfig* inHost);
    ~HXCoreStackDocBuilder() override;
    HXCoreStackDocBuilder(const HXCoreStackDocBuilder&) = delete;
    HXCoreStackDocBuilder& operator=(const HXCoreStackDocBuilder&) = delete;

    // Settings, read by loadDoc2.
    int mThreadCount = 0;                // threads the decode may use; the decoders here size their own pools
    bool mHalfSize = false;              // decode at half the width and height
    bool mApplyOrientation = false;      // turn the image upright by the file's orientation
    bool mUseCameraWhiteBalance = false; // RAW files: the white balance the camera recorded
    // Read by createDocCtrlr: a partially loaded file becomes a document of its composite.
    bool mLoadMergedComposite = false;

    // Whether the document's base pixels become textures of the graphics card (this platform
    // renders on the CPU and keeps them in memory; the choice is recorded).
    void setUseBasePixelTextures(bool inUse) { mUseBasePixelTextures = inUse; }
    bool useBasePixelTextures() const { return mUseBasePixelTextures; }

    // The builder's own progress (borrowed, lives with the builder).
    HXProgressRef progress() const { return mProgress.get(); }

    // Decodes the file; a second call replaces the first document. The statuses of
    // HXImageFormatOpenDocument, kHXStatusBadInput for a null location.
    virtual int loadDoc2(HXPhotoLocation* inLocation);
    // After a successful load: whether the file is RGB with 8 or 16 bits per channel.
    virtual bool isValidDepthAndColor() const;
    // After a successful load: whether the composite leaves parts of the file out.
    virtual bool isPartiallyLoaded() const;
    // A new controller (one reference, the caller's) of the loaded document. kHXStatusBadInput
    // before a successful load, kHXStatusNotSupported for an unsupported colour mode or depth,
    // and for a partially loaded file without mLoadMergedComposite; kHXStatusCancelled once the
    // progress is cancelled. *outCtrlr is null unless the status is 0.
    virtual int createDocCtrlr(QDStackDocCtrlr** outCtrlr);

    HXDocRef document() const { return mDoc; }   // borrowed; null before a successful load
    const IHXHostConfig* host() const { return mHost; }

private:
    const IHXHostConfig* mHost;
    HXRef<HXProgress> mProgress;
    bool mUseBasePixelTextures = false;
    HXDocRef mDoc = nullptr;
    HXRef<HXPhotoLocation> mLocation;
};
