/*
 * Keeps the styles of one category in the presets service and offers them to a delegate through a
 * menu. initialize comes first: it stores the setup, takes a reference to the service and makes
 * sure the category exists. The save, update and delete commands then run a dialog, change the
 * service and finish with syncSelectedStyle, which works out again whether the current style still
 * matches the settings. populateStylesMenu reads that result, mStyleModified, for the mark and for
 * enabling Update. Objects from the copy calls carry a reference, which is adopted into an HXRef
 * or released by hand.
 */
#include "HXStylesMgr.h"

#include "HXCoreDeleteStyleDialog.h"
#include "HXCoreSaveStyleDialog.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXQtPath.h"
#include "HXQtCore/Presets/HXNDPresetCategory.h"
#include "HXQtCore/Presets/HXNDPresetWrapper.h"
#include "HXQtCore/Presets/HXNDSearchParams.h"
#include "HXQtCore/Presets/HXNDService.h"
#include "HXQtCore/Presets/HXStyleMgrSetupInfo.h"
#include "HXQtCore/Presets/IHXNDServicePresetIterator.h"
#include "HXQtCore/Presets/IHXStyleMgrDelegate.h"
#include "HXWidgets/HalvexMainWindow.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>

// These ids go into the same action data as the style uuids, so whoever reads an action's data has
// to tell the two apart.
const QString HXStylesMgr::kUpdateStyleMenuCommand = QStringLiteral("update_style_menu_command");
const QString HXStylesMgr::kSaveStyleMenuCommand = QStringLiteral("save_style_menu_command");
const QString HXStylesMgr::kDeleteStyleMenuCommand = QStringLiteral("delete_style_menu_command");
const QString HXStylesMgr::kModifiedMark = QStringLiteral("*");

namespace {

// How the menu orders names: "Style 2" before "style 10", "Eclair" beside "Éclair", and two
// different names never in an undefined order.
constexpr CFStringCompareFlags kNameOrder =
    kCFCompareCaseInsensitive | kCFCompareNumerically | kCFCompareDiacriticInsensitive | kCFCompareForcedOrdering;

// A new style of the category, visible to the user and belonging to the product alone.
HXRef<HXNDPresetWrapper> makeStyle(const HXNDPresetCategory& inCategory, const QString& inPersonalityID,
                                   const QString& inName, CFDataRef inData, bool inFactory)
{
    // Builds the preset in memory only; it reaches the service when the caller saves it.
    auto preset = HXRef<HXNDPresetWrapper>::make();
    preset->setUsage(kHXNDUsageStyle);
    preset->setFactory(inFactory);
    preset->setName(inName);
    preset->setVisibleToUser(true);
    preset->setData(inData, false);
    preset->addCategoryMembership(inCategory.uuid());
    preset->setPluginID({inPersonalityID});
    return preset;
}

} // namespace

HXStylesMgr::HXStylesMgr() : QObject(nullptr) {}

HXStylesMgr::~HXStylesMgr()
{
    // Gives back the reference that getOrCreateCategory took.
    if (mNDService)
        mNDService->Release();
}

int HXStylesMgr::requireService() const
{
    if (mNDService)
        return kHXStatusOK;
    // Logged on every call, so each command that runs without the service leaves its own trace.
    HX_LOG_STATUS(kHXStatusServiceNotRunning);
    return kHXStatusServiceNotRunning;
}

QWidget* HXStylesMgr::dialogParent() const
{
    // Without a parent widget of its own, the manager puts its dialogs over the active main
    // window.
    return mParentWidget ? mParentWidget : HalvexMainWindow::activeWindow();
}

int HXStylesMgr::initialize(IHXStyleMgrDelegate* inDelegate, const HXStyleMgrSetupInfo& inSetupInfo)
{
    // Stored before getOrCreateCategory, which looks the category up by these values and creates
    // it from them.
    mCategoryType = inSetupInfo.mCategoryType;
    mCategoryName = inSetupInfo.mCategoryName;
    mPersonalityID = inSetupInfo.mPersonalityID;
    mCanUpdateStyle = inSetupInfo.mCanUpdateStyle;
    mCanSaveStyle = inSetupInfo.mCanSaveStyle;
    mCanDeleteStyle = inSetupInfo.mCanDeleteStyle;
    mDelegate = inDelegate;
    const int status = getOrCreateCategory();
    HX_CHECK(status);
    // Needs both the delegate and the service, so it comes last. When the service is not running,
    // the step above still succeeds and this only clears the modified flag.
    syncSelectedStyle();
    return kHXStatusOK;
}

int HXStylesMgr::getOrCreateCategory()
{
    if (mCategoryName.isEmpty() || mCategoryType.isEmpty()) {
        HX_LOG_STATUS(kHXStatusEmptyID);
        return kHXStatusEmptyID;
    }
    // A repeated initialize drops the old reference first, so the manager holds one at most.
    if (mNDService)
        mNDService->Release();
    mNDService = HXNDService::sharedInstanceAddRef();
    if (!mNDService) {
        // The manager stays without styles; start-up goes on, and each command that needs the
        // service reports its absence.
        HXLog(HXLogLevel::Warning, QStringLiteral("Styles: the presets service is not running"));
        return kHXStatusOK;
    }

    HXNDPresetCategory* found = nullptr;
    int status = copyCategory(&found);
    HX_CHECK(status);
    // The lookup only asks whether the category exists, so its reference is released at once.
    if (found) {
        found->Release();
        return kHXStatusOK;
    }
    auto category = HXRef<HXNDPresetCategory>::make();
    category->mUsage = kHXNDUsageStyle;
    category->mName = mCategoryName;
    category->mType = mCategoryType;
    category->mUserCanAddPresets = true;
    category->setPluginID({mPersonalityID});
    // A category that cannot be saved makes initialize fail, unlike a service that is not running.
    status = mNDService->saveCategory(category.get(), QString());
    HX_LOG_STATUS(status);
    return status;
}

int HXStylesMgr::copyCategory(HXNDPresetCategory** outCategory)
{
    *outCategory = nullptr;
    // The out pointer is already null here, so callers can adopt it whatever the status. Success
    // with a null category is possible too and has to be checked separately.
    HX_CHECK(requireService());
    return mNDService->getCategoryCopy(kHXNDUsageStyle, mCategoryType, mPersonalityID, outCategory);
}

int HXStylesMgr::listStyles(QList<StyleEntry>& outStyles)
{
    outStyles.clear();
    // Without the presets service there are no styles, as without a category.
    if (!mNDService)
        return kHXStatusOK;
    HXNDPresetCategory* rawCategory = nullptr;
    int status = copyCategory(&rawCategory);
    HX_CHECK(status);
    // Adopting takes over the reference from copyCategory, and every return below releases it.
    const auto category = HXRef<HXNDPresetCategory>::adopt(rawCategory);
    if (!category)
        return kHXStatusOK;
    IHXNDServicePresetIterator* rawIterator = nullptr;
    status = mNDService->presetsByCategoryCopy(category.get(), false, &rawIterator);
    // Adopted before the status is checked, so an iterator handed out along with a failure is
    // released as well.
    const auto iterator = HXRef<IHXNDServicePresetIterator>::adopt(rawIterator);
    HX_CHECK(status);
    HXNDPresetWrapper* preset = nullptr;
    while (iterator && iterator->next(preset)) {
        if (!preset)
            continue;
        StyleEntry entry;
        preset->getUUID(entry.uuid);
        entry.name = preset->name();
        entry.kind = preset->isFactory() ? kFactoryStyle : kUserStyle;
        // Before the first entry that is not less than the new one.
        auto at = outStyles.begin();
        // Keeps the list sorted while it grows, by kind first and by name within a kind. With
        // "style 10" in the list, a new "Style 2" of the same kind stops in front of it, because
        // numbers compare by value and 10 is not less than 2.
        while (at != outStyles.end()
               && (at->kind < entry.kind
                   || (at->kind == entry.kind && HXCFStringCompareTexts(at->name, entry.name, kNameOrder) < 0)))
            ++at;
        outStyles.insert(at, entry);
    }
    return kHXStatusOK;
}

int HXStylesMgr::populateStylesMenu(QMenu* inMenu)
{
    if (!inMenu) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // Stays empty without a delegate.
    const QString current = mDelegate ? mDelegate->currentStyleID() : QString();
    // Cleared before the styles are fetched, so a failed listing leaves an empty menu rather than
    // outdated entries.
    inMenu->clear();
    QList<StyleEntry> styles;
    const int status = listStyles(styles);
    HX_CHECK(status);

    bool userStyleModified = false;
    bool anyUserStyle = false;
    // One pass per kind puts the user styles on top. A separator follows only a group that has
    // entries, so an empty group leaves no stray line.
    for (int kind : {kUserStyle, kFactoryStyle}) {
        bool any = false;
        for (const StyleEntry& style : styles) {
            if (style.kind != kind)
                continue;
            any = true;
            const bool isCurrent = style.uuid == current;
            // The flag describes the current style alone: if "Warm" is current and modified, it
            // reads "Warm*" and the other names stay plain.
            const bool marked = isCurrent && mStyleModified;
            // Both arguments go in with a single arg call, so a style name that itself contains
            // "%2" is shown as it is.
            QAction* action = inMenu->addAction(tr("%1%2").arg(style.name, marked ? kModifiedMark : QString()));
            action->setData(style.uuid);
            action->setCheckable(true);
            action->setEnabled(true);
            action->setChecked(isCurrent);
            // Only a user style can take the photo's settings over.
            if (marked && kind == kUserStyle)
                userStyleModified = true;
        }
        if (any)
            inMenu->addSeparator();
        if (kind == kUserStyle)
            anyUserStyle = any;
    }

    // Adds one command entry, with the command id where a style entry has its uuid.
    auto addCommand = [inMenu](const QString& inText, const QString& inCommand, bool inEnabled) {
        QAction* action = inMenu->addAction(inText);
        action->setData(inCommand);
        action->setCheckable(true);
        action->setEnabled(inEnabled);
        action->setChecked(false);
    };
    // Enabled only when the current style is a user style and modified. A modified factory style
    // shows the mark but leaves this disabled.
    if (mCanUpdateStyle)
        addCommand(tr("Update Style With Current Settings"), kUpdateStyleMenuCommand, userStyleModified);
    if (mCanSaveStyle)
        addCommand(tr("Save New Style..."), kSaveStyleMenuCommand, true);
    // Offered but disabled while there are only factory styles, since the dialog would have
    // nothing to list.
    if (mCanDeleteStyle)
        addCommand(tr("Delete a Style..."), kDeleteStyleMenuCommand, anyUserStyle);
    return kHXStatusOK;
}

bool HXStylesMgr::isStyleNameFree(const QString& inName)
{
    HXNDPresetCategory* rawCategory = nullptr;
    int status = copyCategory(&rawCategory);
    const auto category = HXRef<HXNDPresetCategory>::adopt(rawCategory);
    if (status != kHXStatusOK || !category) {
        HX_LOG_STATUS(status);
        // A check that cannot be carried out does not hold up the user: the name counts as free.
        return true;
    }
    IHXNDServicePresetIterator* rawIterator = nullptr;
    status = mNDService->presetsByCategoryCopy(category.get(), false, &rawIterator);
    const auto iterator = HXRef<IHXNDServicePresetIterator>::adopt(rawIterator);
    if (status != kHXStatusOK || !iterator) {
        HX_LOG_STATUS(status);
        return true;
    }
    HXNDPresetWrapper* preset = nullptr;
    while (iterator->next(preset)) {
        // Case is ignored, so "warm" is taken once "Warm" exists. Factory styles are not skipped,
        // so their names are taken as well.
        if (preset && preset->name().compare(inName, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

int HXStylesMgr::doSaveStyle()
{
    HX_CHECK(requireService());
    HXCoreSaveStyleDialog dialog(dialogParent());
    dialog.setTypeName(tr("Preset"));
    dialog.setWindowTitle(tr("Save Preset"));
    dialog.nameField()->setPlaceholderText(tr("Preset Name"));
    // Called while the dialog is open, which is inside this method, so capturing this is enough.
    dialog.setNameCheck([this](const QString& inName) { return isStyleNameFree(inName); });
    if (dialog.exec() != QDialog::Accepted)
        return kHXStatusOK;
    if (!mDelegate)
        return kHXStatusOK;

    // Fetched only after the dialog was accepted, so cancelling costs nothing and creates nothing.
    HXCFOwner<CFDataRef> data;
    int status = mDelegate->copyCurrentSettingsData(data.out());
    HX_CHECK(status);
    // createPreset already saves the style once, without notifying, because selectStyle below
    // needs a uuid to refer to.
    const auto preset = HXRef<HXNDPresetWrapper>::adopt(createPreset(dialog.styleName(), data.get()));
    // Lets go of the first snapshot, since the same owner receives the second one further down.
    data.reset();
    QString uuid;
    if (!preset || !preset->getUUID(uuid))
        return status;
    // The client applies the new style to the photo, which may change what it reports.
    mDelegate->selectStyle(uuid);
    status = mDelegate->copyCurrentSettingsData(data.out());
    HX_CHECK(status);
    // Replaces the data in the same preset, which keeps its uuid, so the style holds what the
    // delegate reports after the selection.
    preset->setData(data.get(), false);
    status = savePreset(preset.get(), true);
    // Runs even when the save failed, so the mark matches what the service really holds; the
    // status of the save is still what is returned.
    syncSelectedStyle();
    return status;
}

int HXStylesMgr::doUpdateStyle()
{
    HX_CHECK(requireService());
    if (!mDelegate)
        return kHXStatusOK;
    const QString current = mDelegate->currentStyleID();
    if (current.isEmpty())
        return kHXStatusOK;
    // A copy to work on: the new data reaches the service only through savePreset below.
    const auto preset = HXRef<HXNDPresetWrapper>::adopt(getPresetCopy(current));
    // Factory styles come with the program: the default style always holds the built-in
    // defaults.
    if (!preset || preset->name().isEmpty() || preset->isFactory())
        return kHXStatusOK;

    HalvexMessageBox box(tr("Update Style"), tr("Update Style?"),
                         tr("Would you like to update the %1 style with the current settings?").arg(preset->name()),
                         QMessageBox::Save | QMessageBox::Cancel, dialogParent());
    box.setDefaultButton(QMessageBox::Save);
    box.button(QMessageBox::Save)->setText(tr("Update"));
    box.exec();
    // Compared by button role, because the text was changed to "Update". Cancelling ends here with
    // nothing changed.
    if (box.standardButton(box.clickedButton()) != QMessageBox::Save)
        return kHXStatusOK;

    HXCFOwner<CFDataRef> data;
    // Read after the user confirmed, so the style gets the settings of that moment.
    int status = mDelegate->copyCurrentSettingsData(data.out());
    HX_CHECK(status);
    preset->setData(data.get(), false);
    status = mNDService->savePreset(preset.get(), false, QString());
    HX_CHECK(status);
    // Has to follow the save, because it compares the stored data with the current settings.
    syncSelectedStyle();
    return kHXStatusOK;
}

int HXStylesMgr::doDeleteStyle()
{
    HX_CHECK(requireService());
    HXNDPresetCategory* rawCategory = nullptr;
    int status = copyCategory(&rawCategory);
    // Logged but not returned: without a category the dialog still opens, with nothing to choose.
    HX_LOG_STATUS(status);
    const auto category = HXRef<HXNDPresetCategory>::adopt(rawCategory);
    HXRef<IHXNDServicePresetIterator> userStyles;
    if (category) {
        IHXNDServicePresetIterator* rawIterator = nullptr;
        status = mNDService->presetsByCategoryCopy(category.get(), true, &rawIterator);
        userStyles = HXRef<IHXNDServicePresetIterator>::adopt(rawIterator);
        if (status != kHXStatusOK) {
            HX_LOG_STATUS(status);
            // A failed listing is treated like none at all, and the dialog accepts a null
            // iterator.
            userStyles.reset();
        }
    }
    QString chosen;
    {
        // The inner block destroys the dialog before the iterator it was given is released; the
        // chosen uuid is copied out first.
        HXCoreDeleteStyleDialog dialog(dialogParent(), userStyles.get(), tr("Preset"));
        if (dialog.exec() != QDialog::Accepted)
            return kHXStatusOK;
        chosen = dialog.selectedStyleID();
    }
    userStyles.reset();
    if (chosen.isEmpty())
        return kHXStatusOK;
    // The dialog offers user styles only; the default style must survive any call.
    if (mDelegate && chosen == mDelegate->defaultStyleID())
        return kHXStatusOK;
    // The service refuses factory styles too; a refused delete changes nothing.
    if (mNDService->deletePreset(QStringToNdServiceUuid(chosen), true, QString()) != kHXStatusOK)
        return kHXStatusOK;
    // The default style is selected after every successful delete, so the delegate is not left on
    // a uuid that is gone.
    if (mDelegate)
        mDelegate->selectStyle(mDelegate->defaultStyleID());
    syncSelectedStyle();
    return kHXStatusOK;
}

int HXStylesMgr::savePreset(HXNDPresetWrapper* inPreset, bool inNotify)
{
    HX_CHECK(requireService());
    // The preset remains the caller's. inNotify is passed on, so a caller that saves twice can
    // keep the first save quiet.
    const int status = mNDService->savePreset(inPreset, inNotify, QString());
    HX_LOG_STATUS(status);
    return status;
}

void HXStylesMgr::syncSelectedStyle()
{
    // Cleared first, so each early return below leaves the style unmarked.
    mStyleModified = false;
    if (!mDelegate || !mNDService)
        return;
    const QString current = mDelegate->currentStyleID();
    // A menu command id is not a style, so there is nothing to look up.
    if (current.isEmpty() || isEditingStyleMenuCommand(current))
        return;
    const auto preset = HXRef<HXNDPresetWrapper>::adopt(getPresetCopy(current));
    if (!preset)
        return;
    const HXCFOwner<CFDataRef> data(preset->dataCopy());
    // Compares the stored data with the delegate's present settings; any later change of settings
    // needs another call before the menu shows it.
    mStyleModified = !mDelegate->isPresetDataCurrent(data.get());
    const QString name = preset->name();
    // A style without a name still sets the flag, but the delegate keeps the name it has.
    if (!name.isEmpty())
        mDelegate->setStyleName(current, name, mStyleModified);
}

HXNDPresetWrapper* HXStylesMgr::getPresetCopy(const QString& inStyleID)
{
    if (!mNDService)
        return nullptr;
    HXNDPresetWrapper* preset = nullptr;
    if (mNDService->getPresetCopy(HXQtStringUtils::createUnicodeStdString(inStyleID), &preset) != kHXStatusOK) {
        // An object can come back even with a failing status; its reference is dropped here so
        // that callers see null for every failure.
        if (preset)
            preset->Release();
        return nullptr;
    }
    // The reference now belongs to the caller, which adopts it.
    return preset;
}

HXNDPresetWrapper* HXStylesMgr::createPreset(const QString& inName, CFDataRef inData)
{
    // Null stands for every reason why no style can be made: no name, no data or no service.
    if (inName.isEmpty() || !inData || !mNDService)
        return nullptr;
    HXNDPresetCategory* rawCategory = nullptr;
    const int status = copyCategory(&rawCategory);
    HX_LOG_STATUS(status);
    const auto category = HXRef<HXNDPresetCategory>::adopt(rawCategory);
    if (!category)
        return nullptr;
    HXRef<HXNDPresetWrapper> preset = makeStyle(*category, mPersonalityID, inName, inData, false);
    // Saved without notification, as doSaveStyle saves the same preset again with its final data
    // and notifies then.
    savePreset(preset.get(), false);
    // Hands the reference over to the caller; without detach, the HXRef would release it on
    // return.
    return preset.detach();
}

int HXStylesMgr::createPresetWithUUID(const QString& inName, const QString& inUUID, CFDataRef inData,
                                      HXNDPresetWrapper** outPreset)
{
    if (outPreset)
        *outPreset = nullptr;
    // outPreset is required although the lines above tolerate null: they only make sure that a
    // caller who passed one never reads an old pointer.
    if (inName.isEmpty() || inUUID.isEmpty() || !inData || !outPreset) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HXNDPresetCategory* rawCategory = nullptr;
    int status = copyCategory(&rawCategory);
    HX_CHECK(status);
    const auto category = HXRef<HXNDPresetCategory>::adopt(rawCategory);
    // Succeeds with *outPreset still null, so the caller has to check the pointer as well as the
    // status.
    if (!category)
        return kHXStatusOK;
    // Made as a factory style, so the update and delete commands leave it alone.
    HXRef<HXNDPresetWrapper> preset = makeStyle(*category, mPersonalityID, inName, inData, true);
    // Has to be set before the save, so that the style is stored under the id the caller chose.
    preset->setUUID(inUUID.toStdString());
    status = savePreset(preset.get(), true);
    // On failure the preset is released with its HXRef and *outPreset stays null; ownership passes
    // on only after a successful save.
    HX_CHECK(status);
    *outPreset = preset.detach();
    return kHXStatusOK;
}

bool HXStylesMgr::searchPresets(const QString& inText)
{
    // False can mean a missing service or a failed search as well as no match; the log tells them
    // apart.
    if (requireService() != kHXStatusOK)
        return false;
    IHXNDServicePresetIterator* rawIterator = nullptr;
    const int status =
        mNDService->searchPresets(HXNDSearchParams(inText, mPersonalityID, false, false, kHXNDUsageStyle), &rawIterator, nullptr);
    const auto iterator = HXRef<IHXNDServicePresetIterator>::adopt(rawIterator);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return false;
    }
    // Only the number of hits matters here; the presets found are not read, and the iterator is
    // released on return.
    return iterator && iterator->count() > 0;
}
