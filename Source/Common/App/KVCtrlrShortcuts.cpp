// The main window's single-key shortcuts that drive the host through the link, and the
// controller's hooks for the Test tab. GUI thread only; every command is synchronous unless
// said otherwise and blocks the GUI thread until the host has answered.

#include "KVCtrlr.h"

#include "Common/App/Develop/KVLookSettingKeys.h"
#include "Common/App/PluginAPI/KVApplyLookInfo.h"
#include "Common/App/PluginAPI/KVPhotoInfo.h"
#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVUtils.h"
#include "Common/App/ViewTest/KVViewTestLog.h"

#include "HXCore/CBaseCore.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXQtPath.h"
#include "VOVirovuzu/HXDoc.h"
#include "VOVirovuzu/HXImageFormat.h"

#include <QDir>
#include <QJsonDocument>
#include <QShortcut>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace {

const QString kViewLoupe = QStringLiteral("loupe");
// Sent by toggleDevelopView to leave a before view; the E and Return keys send kViewLoupe instead.
const QString kViewDevelopLoupe = QStringLiteral("develop_loupe");
const QString kViewDevelopBefore = QStringLiteral("develop_before");
const QString kViewDevelopBeforeAfterVert = QStringLiteral("develop_before_after_vert");
// The number setModule takes. KVCtrlrLink.cpp has a constant of the same name holding text,
// because the host's reports name the module while the command takes an int; each is local to its
// own source file.
constexpr int kModuleDevelop = 0;
// The Test tab's preview of the target photo, in pixels.
constexpr int kLookPreviewSize = 1024;

// The caller passes its own line, since __LINE__ taken in here would name this helper.
void logFailure(int inStatus, int inLine)
{
    HXLogEvent(inStatus, __FILE__, inLine);
}

// Reads the target photo, lets inChange edit the first photo and writes the set back.
int changeTargetPhoto(KVPluginAPI* inLink, const std::function<void(KVPhotoInfo&)>& inChange)
{
    // No link is an error for the caller, whereas a link without a target photo counts as success
    // with nothing sent.
    if (!inLink)
        return kHXStatusServiceNotRunning;
    auto photos = HXRef<KVPhotosResult>::make();
    // No setting keys are asked for, because the callers edit only the rating, label and pick
    // status; testGetLook passes kLookSettingKeys as it needs the look text.
    HX_CHECK(inLink->getLooks(KVWhichPhotosDesc(), QStringList(), photos.get()));
    if (photos->isEmpty())
        return kHXStatusOK;
    // Points into the set just read, so what inChange edits is what applyValues sends. It must not
    // be used once photos is gone.
    KVPhotoInfo* first = photos->photoInfo(photos->ids().first());
    if (!first)
        return kHXStatusOK;
    // Called before this function returns and not kept, which is why setColorLabel may capture its
    // argument by reference.
    inChange(*first);
    HX_CHECK(inLink->applyValues(*photos));
    return kHXStatusOK;
}

} // namespace

// Both setupShortcuts and setLinkControlsEnabled find the shortcuts by this name, so a shortcut
// without it would stay enabled while the link is down.
const char* const KVCtrlr::kShortcutName = "KVCtrlrShortcut";

int KVCtrlr::setupShortcuts()
{
    // Without a window nothing is made and 0 is returned; a later call can still make the
    // shortcuts.
    QWidget* window = mMainWindow;
    if (!window)
        return kHXStatusOK;
    // A reconnection finds them made (and enabled again by the connection sequence).
    if (!window->findChildren<QShortcut*>(QLatin1String(kShortcutName)).isEmpty())
        return kHXStatusOK;
    // The window owns the shortcuts; the controller keeps no pointers to them. A key pressed
    // while a command waits long for the host never reaches them (the wait drops it).
    auto add = [window](const QKeySequence& inKey, std::function<void()> inAction) {
        auto* shortcut = new QShortcut(inKey, window);
        // The name is also what keeps a second call from adding every key again. Qt treats two
        // enabled shortcuts on one key in the same window as ambiguous and emits activated for
        // neither.
        shortcut->setObjectName(QLatin1String(kShortcutName));
        shortcut->setContext(Qt::WindowShortcut);
        // With the window as context, the connection ends when the window is destroyed. The action
        // runs directly inside the key event, so the GUI thread is held until the host has
        // answered.
        QObject::connect(shortcut, &QShortcut::activated, window, std::move(inAction), Qt::DirectConnection);
    };
    // Commands whose failure the shortcut itself logs.
    auto logged = [](int inStatus) {
        if (HXStatusIsFailure(inStatus))
            logFailure(inStatus, __LINE__);
    };
    // Reads mPluginAPI at each key press rather than once here. The shortcuts are made once per
    // window and may outlast the link they were made with; the null tests below then send nothing.
    auto link = [this] { return mPluginAPI; };

    add(QKeySequence(Qt::Key_Right), [=] { if (link()) logged(link()->selectPhoto(QStringLiteral("next"))); });
    add(QKeySequence(Qt::Key_Left), [=] { if (link()) logged(link()->selectPhoto(QStringLiteral("previous"))); });
    // Relies on Qt's digit key codes being consecutive: Qt::Key_0 + 3 is Qt::Key_3, which sets
    // rating 3. The rating is captured by value because the loop variable changes. The status is
    // dropped, as setRating has logged any failure itself.
    for (int rating = 0; rating <= 5; ++rating)
        add(QKeySequence(Qt::Key_0 + rating), [this, rating] { setRating(rating); });
    // The digits that the ratings 0 to 5 leave free.
    const QList<QPair<int, QString>> labels = {{Qt::Key_6, QStringLiteral("red")},
                                               {Qt::Key_7, QStringLiteral("yellow")},
                                               {Qt::Key_8, QStringLiteral("green")},
                                               {Qt::Key_9, QStringLiteral("blue")}};
    for (const auto& label : labels) {
        // A copy for the lambda to own: labels is a local list and is gone by the time a key is
        // pressed.
        const QString name = label.second;
        add(QKeySequence(label.first), [this, name] { setColorLabel(name); });
    }
    add(QKeySequence(Qt::Key_P), [this] { setPickStatus(1); });
    add(QKeySequence(Qt::Key_X), [this] { setPickStatus(-1); });
    add(QKeySequence(Qt::Key_U), [this] { setPickStatus(0); });
    add(QKeySequence(Qt::Key_QuoteLeft), [this] { togglePickStatus(); });
    const QList<QPair<int, QString>> views = {{Qt::Key_G, QStringLiteral("grid")},
                                              {Qt::Key_N, QStringLiteral("survey")},
                                              {Qt::Key_C, QStringLiteral("compare")},
                                              {Qt::Key_E, kViewLoupe},
                                              {Qt::Key_Return, kViewLoupe}};
    for (const auto& view : views) {
        const QString name = view.second;
        // setView is called on the link directly, not through a method of this class, so logged
        // has to report its failure. mCurrentDevelopView is not touched by these keys.
        add(QKeySequence(view.first), [=] { if (link()) logged(link()->setView(name)); });
    }
    add(QKeySequence(Qt::Key_D), [this] { setLightroomModule(kModuleDevelop); });
    add(QKeySequence(Qt::Key_Backslash), [this] { toggleDevelopView(kViewDevelopBefore); });
    add(QKeySequence(Qt::Key_Y), [this] { toggleDevelopView(kViewDevelopBeforeAfterVert); });
    add(QKeySequence(Qt::Key_BracketLeft), [this] { adjustRating(-1); });
    add(QKeySequence(Qt::Key_BracketRight), [this] { adjustRating(1); });
    // The host's rotation has no outcome worth reporting.
    add(QKeySequence(Qt::ControlModifier | Qt::Key_BracketLeft), [=] { if (link()) link()->rotate(QStringLiteral("left")); });
    add(QKeySequence(Qt::ControlModifier | Qt::Key_BracketRight), [=] { if (link()) link()->rotate(QStringLiteral("right")); });
    return kHXStatusOK;
}

int KVCtrlr::setRating(int inRating)
{
    // Written as given, with no range check: the caller keeps inRating within 0 to 5, as the digit
    // keys do.
    HX_CHECK(changeTargetPhoto(mPluginAPI, [inRating](KVPhotoInfo& ioPhoto) { ioPhoto.rating = inRating; }));
    return kHXStatusOK;
}

int KVCtrlr::adjustRating(int inDelta)
{
    // The step starts from the rating just read from the host, so a change made there in the
    // meantime counts. With inDelta 1, a rating of 5 gives 6 and is held at 5; with -1, a rating
    // of 0 gives -1 and is held at 0. The photo is written back even when the rating did not
    // change.
    HX_CHECK(changeTargetPhoto(mPluginAPI, [inDelta](KVPhotoInfo& ioPhoto) {
        const int rating = ioPhoto.rating + inDelta;
        ioPhoto.rating = rating < 1 ? 0 : (rating > 5 ? 5 : rating);
    }));
    return kHXStatusOK;
}

int KVCtrlr::setColorLabel(const QString& inLabel)
{
    HX_CHECK(changeTargetPhoto(mPluginAPI, [&inLabel](KVPhotoInfo& ioPhoto) { ioPhoto.color_label = inLabel; }));
    return kHXStatusOK;
}

int KVCtrlr::setPickStatus(int inPickStatus)
{
    HX_CHECK(changeTargetPhoto(mPluginAPI, [inPickStatus](KVPhotoInfo& ioPhoto) { ioPhoto.pick_status = inPickStatus; }));
    return kHXStatusOK;
}

int KVCtrlr::togglePickStatus()
{
    // A rejected photo goes straight to flagged, not to unflagged: -1 and 0 both become 1, and 1
    // becomes 0.
    HX_CHECK(changeTargetPhoto(mPluginAPI, [](KVPhotoInfo& ioPhoto) {
        ioPhoto.pick_status = ioPhoto.pick_status <= 0 ? 1 : 0;
    }));
    return kHXStatusOK;
}

int KVCtrlr::setLightroomModule(int inModule)
{
    if (!mPluginAPI || !mPluginAPI->isConnected())
        return kHXStatusOK;
    HX_CHECK(mPluginAPI->setModule(inModule));
    return kHXStatusOK;
}

// Any before view that is on is left first, whichever key is pressed. From an empty state,
// backslash shows "develop_before"; Y then sends "develop_loupe" and empties the state; only a
// second Y shows "develop_before_after_vert".
void KVCtrlr::toggleDevelopView(const QString& inView)
{
    if (!mPluginAPI)
        return;
    // Deliberately not gated on the connected flag: an unconnected link refuses the command
    // itself, and that failure is logged like any other.
    int status = mPluginAPI->setModule(kModuleDevelop);
    // If the module could not be switched, the view command is not sent and the remembered view
    // stays as it was.
    if (HXStatusIsFailure(status)) {
        HX_LOG_STATUS(status);
        return;
    }
    const bool beforeViewOn = !mCurrentDevelopView.isEmpty();
    const QString view = beforeViewOn ? kViewDevelopLoupe : inView;
    status = mPluginAPI->setView(view);
    if (status != kHXStatusOK) {
        // The state stays, so the next press tries the same view again.
        HX_LOG_STATUS(status);
        return;
    }
    // Set only after the host accepted the view, since the next press decides by this text whether
    // to turn a view on or go back.
    mCurrentDevelopView = beforeViewOn ? QString() : inView;
}

// outLook is left untouched when the link, the command or the photo is missing. A failure with the
// preview comes later and does not take back the look already given.
void KVCtrlr::testGetLook(QString& outLook)
{
    // Each failure leaves its status and one line in words for the Test tab's user.
    const QString action = QStringLiteral("Get Look");
    if (!mPluginAPI)
        return;
    auto photos = HXRef<KVPhotosResult>::make();
    const int status = mPluginAPI->getLooks(KVWhichPhotosDesc(), kLookSettingKeys, photos.get());
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        KVViewTestLog::failure(action, QStringLiteral("Lightroom Classic did not give the target photo's look: ")
                                           + KVViewTestLog::reason(status), status);
        return;
    }
    // The emptiness test comes first because first() must not be called on an empty list.
    KVPhotoInfo* first = photos->isEmpty() ? nullptr : photos->photoInfo(photos->ids().first());
    if (!first) {
        HX_LOG_STATUS(kHXStatusNotFound);
        KVViewTestLog::failure(action, QStringLiteral("Lightroom Classic returned no photo"), kHXStatusNotFound);
        return;
    }
    outLook = first->look_info;

    // The best embedded preview goes to the debugging images, for a person to look at.
    CFURLRef url = HXCFURLCreate(QUrl::fromLocalFile(first->path.path()));
    HXDocRef doc = nullptr;
    const int previewStatus =
        HXImageFormatGetPreviews(url, kHXPreviewKindEmbedded, QSize(kLookPreviewSize, kLookPreviewSize), &doc);
    if (previewStatus != kHXStatusOK) {
        HX_LOG_STATUS(previewStatus);
        const QString file = QDir::toNativeSeparators(first->path.path());
        KVViewTestLog::failure(action,
                               previewStatus == kHXStatusNotFound
                                   ? QStringLiteral("the target photo's file %1 is not there").arg(file)
                                   : QStringLiteral("the target photo's file %1 could not be read: %2")
                                         .arg(file, KVViewTestLog::reason(previewStatus)),
                               previewStatus);
    } else if (HXImageRef preview = HXDocGetBestPreview(doc)) {
        // The preview is not released here, and it is used only while doc is still held.
        const int dumpStatus = HXImageFormatDumpImageUTF8(preview, "LookImage", 0);
        if (dumpStatus != kHXStatusOK) {
            HX_LOG_STATUS(dumpStatus);
            KVViewTestLog::failure(action, QStringLiteral("the preview was not written as the debugging image LookImage: ")
                                               + KVViewTestLog::reason(dumpStatus), dumpStatus);
        }
    } else {
        HX_LOG_STATUS(kHXStatusNotFound);
        KVViewTestLog::failure(action, QStringLiteral("the target photo has no embedded preview"), kHXStatusNotFound);
    }
    // All three outcomes above come through here, so doc and url are released once each; an early
    // return added after they are created would leak them.
    HXDocRelease(doc);
    CFRelease(url);
}

void KVCtrlr::testSetLook(const QString& inLook)
{
    // Goes by the photo the host last reported, where testGetLook asks the host for it. An empty
    // inLook is still sent.
    if (!mPluginAPI || mTargetPhotoID.isEmpty())
        return;
    auto looks = HXRef<KVApplyLookInfo>::make();
    looks->add(mTargetPhotoID, inLook);
    const int status = mPluginAPI->applyLook(*looks);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        KVViewTestLog::failure(QStringLiteral("Set Look"), QStringLiteral("Lightroom Classic did not apply the look: ")
                                                               + KVViewTestLog::reason(status), status);
    }
}

void KVCtrlr::dumpTargetPhotoSettings()
{
    if (!mPluginAPI || mTargetPhotoID.isEmpty())
        return;
    KVPluginAPI* link = mPluginAPI;
    // A copy, because the host may report another target photo while the progress dialog is up,
    // and the pool thread must not read a member that the GUI thread changes.
    const QString photoID = mTargetPhotoID;
    // Filled from the pool thread through a reference to this frame, so the function has to have
    // ended before this method returns.
    QJsonDocument settings;
    // The command is asynchronous: it runs on the pool behind the progress dialog.
    const int status = KVUtils::runFunctionWithProgress(QStringLiteral("getAllPhotoSettingsDatabase"), mMainWindow,
                                                        [link, photoID, &settings](HalvexProgressMgr*) {
                                                            HX_CHECK(link->getAllPhotoSettingsDatabase(photoID, settings));
                                                            return int(kHXStatusOK);
                                                        });
    KVViewTestLog::failure(QStringLiteral("Dump Settings"),
                           QStringLiteral("Lightroom Classic did not give the target photo's settings: ")
                               + KVViewTestLog::reason(status),
                           status);
    HXQtStringUtils::HXLogQString(QString::fromUtf8(settings.toJson(QJsonDocument::Indented)));
}
