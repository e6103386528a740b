/*
 * Turns a list of photo paths into loaded entries by alternating worker passes with user messages.
 * addPhoto fills mEntries, loadDocs runs the load pass, walkEntries reports and filters the
 * results, and a second pass runs only if a merged composite was accepted. mLoadPass selects what
 * run executes, so it is set before each start. The entries have no lock: runPass hands them to
 * the worker with start and takes them back with wait.
 */
#include "KVDocLoader.h"

#include "KVHostConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Graphics/HXCoreImageUtils.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexProgressMgr.h"

namespace {

HXCoreStackDocBuilder* makeBuilder()
{
    return new HXCoreStackDocBuilder(nullptr);
}

QString pathOf(const KVDocLoadInfo& inEntry)
{
    return inEntry.location() ? inEntry.location()->path().path() : QString();
}

QString fileNameOf(const KVDocLoadInfo& inEntry)
{
    return inEntry.location() ? inEntry.location()->fileName() : QString();
}

} // namespace

KVDocLoader::KVDocLoader() : QThread(nullptr), mBuilderFactory(makeBuilder) {}

KVDocLoader::~KVDocLoader()
{
    mEntries.clear();
}

int KVDocLoader::addPhoto(const HXQtPath& inPath)
{
    HXPhotoLocation* location = nullptr;
    const int status = HXPhotoLocationFactory::initialize(inPath, &location);
    if (status == kHXStatusOK) {
        KVDocLoadInfo entry;
        entry.setLocation(location);
        mEntries.append(entry);
    }
    // The entry took its own reference in setLocation, so the factory's is dropped here, whatever
    // the status was.
    if (location)
        location->Release();
    if (status != kHXStatusOK)
        HX_LOG_STATUS(status);
    return status;
}

void KVDocLoader::onProgressCancel(void* inContext)
{
    HXProgressSetCancel(static_cast<HXProgressRef>(inContext));
}

qint64 KVDocLoader::stageTotal() const
{
    // A single file shows its name without a bar of its own.
    return mEntries.size() >= 2 ? mEntries.size() : 0;
}

void KVDocLoader::runPass(QWidget* inParent, bool inSetTitle)
{
    HalvexProgressMgr* mgr = HalvexProgressMgr::sharedInstance();
    mgr->beginProgress(inParent, mProgressID, kHalvexProgressTypeModal);
    if (inSetTitle)
        mgr->setTitle(tr("Loading Images"));
    // Held for the pass: the worker reports on it while the manager may end the progress.
    mProgress = HXRef<HXProgress>::retain(mgr->progressHandle(mProgressID));
    // mProgress must be set before this, since the pass reads it without a lock.
    start(QThread::InheritPriority);
    if (mProgressID != 0)
        mgr->runProgress(mProgressID);
    mgr->endProgress(mProgressID);
    // The dialog can close while the worker is still inside a builder. Without this wait,
    // mProgress would be reset under it and loadDocs would read entries that are still changing.
    wait();
    mProgress.reset();
}

int KVDocLoader::loadDocs(QWidget* inParent, QList<KVDocLoadInfo>& ioDocs)
{
    mBuilderOption = false;
    mLoadPass = true;
    runPass(inParent, true);
    // The first walk must come before the second pass: it sets mLoadMergedComposite on the
    // accepted builders and removes the entries that failed.
    if (!mCancelled && walkEntries(inParent, true)) {
        mLoadPass = false;
        runPass(inParent, false);
        // The composites' controllers can fail too: those are told like the first pass's.
        if (!mCancelled)
            walkEntries(inParent, false);
    }
    if (mCancelled)
        mEntries.clear();   // Cancel drops every file, without a message
    if (&ioDocs != &mEntries)
        ioDocs = mEntries;
    mEntries.clear();
    mLoadPass = true;
    return kHXStatusOK;
}

// Each entry takes the first branch that matches, so a file gets at most one message per walk.
// Whatever is not appended to kept is dropped when kept replaces mEntries. A partly loaded file in
// an unsupported colour mode, for example, gets only the colour message and is never offered as a
// composite.
bool KVDocLoader::walkEntries(QWidget* inParent, bool inOfferComposite)
{
    const QString displayName = gKVHostConfig.productDisplayName();
    const auto error = [&](int inStatus, const QString& inPath) {
        HalvexMessageBox::warning(inParent, displayName,
                                  tr("An error (%1) occurred opening the requested photo: %2").arg(inStatus).arg(inPath),
                                  QMessageBox::Ok, QMessageBox::NoButton);
    };
    bool compositeAccepted = false;
    QList<KVDocLoadInfo> kept;
    for (KVDocLoadInfo& entry : mEntries) {
        const QString path = pathOf(entry);
        // Tested first because mPartiallyLoaded stays set on a composite that got its controller
        // in the second pass; the later branches would drop it.
        if (entry.docCtrlr()) {
            kept.append(entry);
        } else if (entry.mLoadStatus != kHXStatusOK) {
            error(entry.mLoadStatus, path);
        } else if (entry.mCtrlrStatus != kHXStatusOK) {
            error(entry.mCtrlrStatus, path);
        } else if (entry.mInvalidColor) {
            HalvexMessageBox::warning(inParent, tr("Unsupported Color Mode"),
                                      tr("Your photo is in an unsupported color mode.  %1 supports 8 and 16-bit RGB photos.")
                                          .arg(displayName),
                                      QMessageBox::Ok, QMessageBox::NoButton);
        } else if (entry.mPartiallyLoaded && inOfferComposite) {
            HalvexMessageBox box(displayName,
                                 tr("The requested photo: %1 contains unsupported elements. These could include:").arg(path),
                                 QMessageBox::Ok | QMessageBox::Cancel, inParent);
            box.setInformativeText(tr("SmartObjects\nText Layers\nAdjustment Layers and Styles\nAlpha Channels\n") +
                                   tr("Unsupported Blending Modes\nUnsupported Masks\nLayer Groups\n\n") +
                                   tr("Do you want to open a merged composite of the photo?"));
            box.setDefaultButton(QMessageBox::Ok);
            if (box.exec() == QMessageBox::Ok && entry.builder()) {
                // The copy in kept shares this builder by reference, so controllerPass sees the
                // flag. Declining the offer drops the file with no further message.
                entry.builder()->mLoadMergedComposite = true;
                compositeAccepted = true;
                kept.append(entry);
            }
        } else if (!entry.mPartiallyLoaded) {
            kept.append(entry);
        }
    }
    mEntries = kept;
    return compositeAccepted;
}

// Worker thread body. Both passes return here even after a cancel, so the progress is ended in
// every case.
void KVDocLoader::run()
{
    if (mLoadPass)
        loadPass();
    else
        controllerPass();
    HalvexProgressMgr::sharedInstance()->endProgress(mProgressID);
}

// Needs an entry with a builder; both callers make sure of that. A cancel in the dialog is
// forwarded to this builder's progress only while createDocCtrlr runs, and the callback is removed
// with the same arguments it was added with.
void KVDocLoader::createController(KVDocLoadInfo& ioEntry)
{
    HXCoreStackDocBuilder* builder = ioEntry.builder();
    HXProgressAddCancelCB(mProgress.get(), onProgressCancel, builder->progress());
    QDStackDocCtrlr* ctrlr = nullptr;
    ioEntry.mCtrlrStatus = builder->createDocCtrlr(&ctrlr);
    HXProgressRemoveCancelCB(mProgress.get(), onProgressCancel, builder->progress());
    if (ctrlr) {
        ioEntry.setDocCtrlr(ctrlr);
        // setDocCtrlr took a reference for the entry, so the one from createDocCtrlr is given
        // back.
        ctrlr->Release();
    }
}

void KVDocLoader::loadPass()
{
    const QString firstName = mEntries.isEmpty() ? QString() : fileNameOf(mEntries.first());
    HXProgressDoProgressBeginStage(mProgress.get(), 0, firstName, stageTotal());
    int counter = 0;
    for (KVDocLoadInfo& entry : mEntries) {
        // Adopts the one reference the factory hands over; the entry adds its own in setBuilder,
        // so the builder outlives this loop step.
        HXRef<HXCoreStackDocBuilder> builder = HXRef<HXCoreStackDocBuilder>::adopt(mBuilderFactory());
        builder->mThreadCount = HXProcessGetNumProcessors();
        builder->mHalfSize = mBuilderOption;
        builder->mApplyOrientation = true;
        builder->mUseCameraWhiteBalance = true;
        builder->setUseBasePixelTextures(HXCoreImageUtils::useBasePixelTextures());

        HXProgressSetStageName(mProgress.get(), fileNameOf(entry));
        // Counts from 1: with three files the stage shows 1, 2 and 3 of 3.
        HXProgressDoProgressUpdateStage(mProgress.get(), ++counter);

        HXProgressAddCancelCB(mProgress.get(), onProgressCancel, builder->progress());
        entry.mLoadStatus = builder->loadDoc2(entry.location());
        // Must precede createController, which takes the builder from the entry. It is stored
        // after a failed load too.
        entry.setBuilder(builder.get());
        HXProgressRemoveCancelCB(mProgress.get(), onProgressCancel, builder->progress());
        if (entry.mLoadStatus == kHXStatusOK) {
            entry.mInvalidColor = !builder->isValidDepthAndColor();
            entry.mPartiallyLoaded = builder->isPartiallyLoaded();
            // A partly loaded file gets no controller yet, because the user must first accept the
            // merged composite in walkEntries.
            if (!entry.mInvalidColor && !entry.mPartiallyLoaded)
                createController(entry);
        }
        // Either step can report the cancel; mCtrlrStatus stays 0 when no controller was
        // attempted. The remaining files are not loaded, and loadDocs clears the whole list.
        if (entry.mLoadStatus == kHXStatusCancelled || entry.mCtrlrStatus == kHXStatusCancelled) {
            mCancelled = true;
            return;
        }
    }
}

void KVDocLoader::controllerPass()
{
    HXProgressDoProgressBeginStage(mProgress.get(), 0, QString(), stageTotal());
    int counter = 0;
    for (KVDocLoadInfo& entry : mEntries) {
        if (entry.location()) {
            HXProgressSetStageName(mProgress.get(), fileNameOf(entry));
            // Entries that already have a controller are counted too, because the stage total
            // covers the whole list. With three entries and one accepted composite, the count
            // still reaches 3.
            HXProgressDoProgressUpdateStage(mProgress.get(), ++counter);
        }
        // Skips the files the first pass finished, so only accepted composites are left to do
        // here.
        if (entry.docCtrlr() || !entry.builder())
            continue;
        createController(entry);
        if (entry.mCtrlrStatus == kHXStatusCancelled) {
            mCancelled = true;
            return;
        }
    }
}
