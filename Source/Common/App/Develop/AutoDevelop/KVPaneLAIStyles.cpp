// The Auto Develop pane's set-up and its side of the styles: the styles manager's client, the
// styles menu and the factory default style.

#include "KVPaneLAI.h"

#include "KVAutoDevelopCtrlr.h"

#include "Common/App/Develop/KVDevelopPhoto.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/Styles/HXStylesMgr.h"
#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Presets/HXNDPresetWrapper.h"
#include "HXQtCore/Presets/HXStyleMgrSetupInfo.h"
#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexLabeledComboWidget.h"
#include "HXWidgets/HalvexMenu.h"
#include "HXWidgets/HalvexPopupMenuButton.h"

#include <QAction>

namespace {

// The untranslated name, compared with a stored style's name in ensureDefaultStyle so that a match
// can be shown in the user's language.
const QString kStoredDefaultName = QStringLiteral("Default");

// A style's data block: the preset's JSON as the presets service keeps it.
CFDataRef createStyleData(const KVDevelopPreset& inPreset, bool inIncludeStyleID)
{
    // The caller owns the returned block: in this file it either goes into an HXCFOwner or is
    // handed out through copyCurrentSettingsData.
    return HXCFDataCreate(inPreset.toJson(inIncludeStyleID).toJson(QJsonDocument::Indented));
}

} // namespace

// The order matters: the styles manager must exist before ensureDefaultStyle and currentStyleID
// can look styles up, and the signals are connected only after the first style has been applied.
int KVPaneLAI::initialize()
{
    mAutoDevelopCtrlr = gKVCtrlr.mAutoDevelopCtrlr;
    if (!mAutoDevelopCtrlr) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }

    HXStyleMgrSetupInfo setup;
    setup.mCategoryType = QStringLiteral("kavora");
    setup.mCategoryName = QStringLiteral("Kavora");
    setup.mPersonalityID = KVHostConfig::bundleIdentifier();
    delete mStylesMgr;
    mStylesMgr = new HXStylesMgr;
    HX_CHECK(mStylesMgr->initialize(this, setup));
    // A default style that could not be put right still lets the pane work.
    HX_LOG_STATUS(ensureDefaultStyle());
    // Filled after ensureDefaultStyle, so that a default style created a moment ago can already be
    // listed.
    HX_CHECK(mStylesMgr->populateStylesMenu(mMenuStyles));
    mBtnStyles->setMenu(mMenuStyles);
    const QString current = currentStyleID();
    // Forced, because the id passed is by definition the current one and onStyleChanged would
    // otherwise return at once without setting the button's text.
    if (!current.isEmpty())
        onStyleChanged(current, true);
    resync();

    connect(mMenuStyles, &QMenu::aboutToShow, this, &KVPaneLAI::onAboutToShowStylesMenu);
    connect(mMenuStyles, &QMenu::triggered, this, &KVPaneLAI::onTriggeredStylesMenu);
    // Signals sent while the style was applied above came before these connections, so they do not
    // reach the pane's slots during set-up.
    connect(mAutoDevelopCtrlr, &KVAutoDevelopCtrlr::targetPhotoDidChange, this, &KVPaneLAI::onTargetPhotoDidChange);
    connect(mAutoDevelopCtrlr, &KVAutoDevelopCtrlr::targetPhotoSettingsDidChange, this,
            &KVPaneLAI::onTargetPhotoSettingsDidChange);
    connect(mAutoDevelopCtrlr, &KVAutoDevelopCtrlr::apiConnectionDidComplete, this,
            &KVPaneLAI::onPluginAPIConnectionComplete);

    QList<QPair<QString, int>> models;
    HX_CHECK(mAutoDevelopCtrlr->availableModels(models));
    mComboModels->clear();
    for (const QPair<QString, int>& model : models)
        mComboModels->addItem(model.first, model.second);
    const int currentModel = mComboModels->findData(gAutoDevelopModelVersion.load());
    // findData gives -1 when the model in use is not in the list; the combo then keeps the entry
    // it has.
    if (currentModel >= 0)
        mComboModels->setCurrentIndexAndBlockSignals(currentModel);
    // Connected after the list is filled and the entry chosen, so that neither step looks like the
    // user picking a model.
    connect(mComboModels, &HalvexLabeledComboWidget::currentIndexChanged, this, &KVPaneLAI::onComboModelsCurrentIndexChanged);
    // One model leaves nothing to choose.
    mComboModels->setVisible(mComboModels->count() > 1);

    connect(mAutoDevelopCtrlr, &KVAutoDevelopCtrlr::laiChanged, this, &KVPaneLAI::onLAIChanged);
    connect(mBtnBlackAndWhite, &QPushButton::clicked, mAutoDevelopCtrlr, &KVAutoDevelopCtrlr::toggleBlackAndWhite);
    updateControls();
    return kHXStatusOK;
}

// Looks up the stored default style, creates it when it is missing, then compares its contents
// with the built-in defaults and writes them back when they differ. A freshly created style goes
// through the same comparison.
int KVPaneLAI::ensureDefaultStyle()
{
    if (!mStylesMgr) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    mDefaultStylePreset.style_name = tr("Default");
    mDefaultStylePreset.style_id = kDefaultStyleID;
    auto stored = HXRef<HXNDPresetWrapper>::adopt(mStylesMgr->getPresetCopy(kDefaultStyleID));
    if (!stored) {
        const HXCFOwner<CFDataRef> data(createStyleData(mDefaultStylePreset, true));
        HXNDPresetWrapper* created = nullptr;
        HX_CHECK(mStylesMgr->createPresetWithUUID(mDefaultStylePreset.style_name, kDefaultStyleID, data.get(), &created));
        stored = HXRef<HXNDPresetWrapper>::adopt(created);
        if (!stored) {
            HX_LOG_STATUS(kHXStatusBadInput);
            return kHXStatusBadInput;
        }
    }
    KVDevelopPreset read;
    const HXCFOwner<CFDataRef> storedData(stored->dataCopy());
    // An empty block reads as a preset unlike the defaults, and is put right below.
    read.fromData(storedData.get());
    // Id and name are set after fromData, so they win over whatever the block holds.
    read.style_id = kDefaultStyleID;
    // A style stored as "Default" gets the translated word, while one stored under another name
    // keeps that name.
    read.style_name = stored->name() == kStoredDefaultName ? tr("Default") : stored->name();
    if (read == mDefaultStylePreset) {
        mDefaultStylePreset = read;
        return kHXStatusOK;
    }
    // The factory default style always holds the built-in defaults.
    const HXCFOwner<CFDataRef> defaults(createStyleData(mDefaultStylePreset, true));
    stored->setData(defaults.get(), false);
    HX_CHECK(mStylesMgr->savePreset(stored.get(), true));
    return kHXStatusOK;
}

// --- The styles menu ----------------------------------------------------------------------

void KVPaneLAI::onAboutToShowStylesMenu()
{
    if (mStylesMgr)
        HX_LOG_STATUS(mStylesMgr->populateStylesMenu(mMenuStyles));
}

// The action's data is either one of the manager's commands or a style id. The commands have to be
// tested first, since the last branch takes everything else for a style id; an id without a style
// then ends in onStyleChanged without effect. Choosing the current style again is forced, so it is
// applied anew to a photo whose settings have moved away from it.
void KVPaneLAI::onTriggeredStylesMenu(QAction* inAction)
{
    if (!inAction || !mStylesMgr)
        return;
    const QString id = inAction->data().toString();
    if (mStylesMgr->isUpdateStyleMenuCommand(id))
        mStylesMgr->doUpdateStyle();
    else if (mStylesMgr->isSaveStyleMenuCommand(id))
        mStylesMgr->doSaveStyle();
    else if (mStylesMgr->isDeleteStyleMenuCommand(id))
        mStylesMgr->doDeleteStyle();
    else
        onStyleChanged(id, true);
}

// Loads the style, shows its name on the button and has the controller apply it to the photo.
// Without inForce, an id that is already current does nothing.
void KVPaneLAI::onStyleChanged(const QString& inStyleID, bool inForce)
{
    if (!mStylesMgr || (inStyleID == currentStyleID() && !inForce))
        return;
    // A null result means that the style is gone; the button, the photo and the controls then stay
    // as they are.
    const auto style = HXRef<HXNDPresetWrapper>::adopt(mStylesMgr->getPresetCopy(inStyleID));
    if (!style)
        return;
    KVDevelopPreset preset;
    const HXCFOwner<CFDataRef> data(style->dataCopy());
    preset.fromData(data.get());
    // The block may lack an id, as those from copyCurrentSettingsData do, so id and name come from
    // the lookup instead.
    preset.style_id = inStyleID;
    preset.style_name = style->name();
    setStyleName(inStyleID, preset.style_name, false);
    const int status = mAutoDevelopCtrlr ? mAutoDevelopCtrlr->applyPreset(preset) : kHXStatusOK;
    HX_LOG_STATUS(status);
    // Also after a failure: the controls show what the photo kept.
    updateControls();
}

// --- IHXStyleMgrDelegate ------------------------------------------------------------------

QString KVPaneLAI::currentStyleID()
{
    const KVDevelopPhoto* record = mAutoDevelopCtrlr ? mAutoDevelopCtrlr->currentPhoto() : nullptr;
    if (!record || record->style_id.isEmpty())
        return kDefaultStyleID;
    // A style deleted since the photo took it names nothing: the photo counts as on the default
    // style, so the styles button never keeps the name of another photo's style.
    const auto style = HXRef<HXNDPresetWrapper>::adopt(mStylesMgr ? mStylesMgr->getPresetCopy(record->style_id) : nullptr);
    return style ? record->style_id : kDefaultStyleID;
}

void KVPaneLAI::selectStyle(const QString& inStyleID)
{
    // Not forced: selecting the style the photo already has must not apply it again over later
    // changes.
    onStyleChanged(inStyleID, false);
}

// With no current photo the result is kHXStatusOK and a null block, so callers must check the
// pointer as well as the status. The block carries no style id, and toPreset sets none.
int KVPaneLAI::copyCurrentSettingsData(CFDataRef* outData)
{
    if (!outData) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    *outData = nullptr;
    const KVDevelopPhoto* record = mAutoDevelopCtrlr ? mAutoDevelopCtrlr->currentPhoto() : nullptr;
    if (record)
        *outData = createStyleData(record->toPreset(), false);
    return kHXStatusOK;
}

bool KVPaneLAI::isPresetDataCurrent(CFDataRef inData)
{
    const KVDevelopPhoto* record = mAutoDevelopCtrlr ? mAutoDevelopCtrlr->currentPhoto() : nullptr;
    // Without a photo nothing can differ from the style, so the data counts as current.
    if (!record)
        return true;
    KVDevelopPreset preset;
    preset.fromData(inData);
    // Only the choices that toPreset copies take part; a new ML result alone does not make the
    // style look modified.
    return record->toPreset() == preset;
}

void KVPaneLAI::setStyleName(const QString& inStyleID, const QString& inName, bool inModified)
{
    // The button shows just a name, so the id is not needed.
    Q_UNUSED(inStyleID);
    mBtnStyles->setText(inModified ? inName + HXStylesMgr::kModifiedMark : inName);
}

QString KVPaneLAI::defaultStyleID()
{
    return kDefaultStyleID;
}
