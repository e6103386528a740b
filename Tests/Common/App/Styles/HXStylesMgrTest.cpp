// The styles manager over the presets service: its category, the styles menu (composition and
// order), the save, update and delete commands with their dialogs and questions, and what it
// does without the service.

#include "Common/App/Styles/HXCoreDeleteStyleDialog.h"
#include "Common/App/Styles/HXCoreSaveStyleDialog.h"
#include "Common/App/Styles/HXStylesMgr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Presets/HXNDPresetCategory.h"
#include "HXQtCore/Presets/HXNDPresetWrapper.h"
#include "HXQtCore/Presets/HXNDService.h"
#include "HXQtCore/Presets/HXNDServiceParams.h"
#include "HXQtCore/Presets/HXStyleMgrSetupInfo.h"
#include "HXQtCore/Presets/IHXStyleMgrDelegate.h"
#include "HXWidgets/HalvexDialog.h"
#include "HXWidgets/HalvexMessageBox.h"

#include "Support/KVTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

const QString kPersonality = QStringLiteral("com.halvex.kavora");
// Ties two places together: FakeDelegate reports this ID as the default style, and addStyle()
// gives it to the factory style named "Default".
const QString kDefaultID = QStringLiteral("default-style");

// A client whose photo holds mData; the style it names is mCurrent.
class FakeDelegate : public IHXStyleMgrDelegate {
public:
    QString currentStyleID() override { return mCurrent; }
    // Makes the style current but leaves mData alone, so whether the photo matches the style still
    // depends on what the test put there.
    void selectStyle(const QString& inStyleID) override
    {
        mSelected.append(inStyleID);
        mCurrent = inStyleID;
    }
    // Each call creates a new data object and does not release it, so the reference passes to the
    // caller. The count lets a test see how often the settings were fetched.
    int copyCurrentSettingsData(CFDataRef* outData) override
    {
        ++mCopies;
        *outData = HXCFDataCreate(mData);
        return kHXStatusOK;
    }
    // A plain comparison of bytes decides whether the photo still matches a style. As addStyle()
    // uses the name as data, setting mData to "Default" makes the photo match the style "Default".
    bool isPresetDataCurrent(CFDataRef inData) override { return HXCFDataGetBytes(inData) == mData; }
    bool acceptsStyles() override { return true; }
    // Folds the modified flag into the name, so one pair tells the whole state: "Zeta" with
    // inModified set is kept as "Zeta*".
    void setStyleName(const QString& inStyleID, const QString& inName, bool inModified) override
    {
        mShown = {inStyleID, inName + (inModified ? "*" : "")};
    }
    QString defaultStyleID() override { return kDefaultID; }

    QString mCurrent = kDefaultID;
    QByteArray mData = "photo";
    QStringList mSelected;
    int mCopies = 0;
    QPair<QString, QString> mShown;
};

class HXStylesMgrTest : public ::testing::Test {
protected:
    // The service is a single shared instance, so each test starts it on new folders and TearDown
    // shuts it down; styles made in one test do not reach the next.
    void SetUp() override
    {
        const HXQtPath root(KVTest::makeTempDir("styles"));
        // adopt() takes over the reference that new created, so there is no Release() to match it
        // here.
        auto params = HXRef<HXNDServiceParams>::adopt(
            new HXNDServiceParams(false, root.child("ND"), root.child("U"), root.child("F"), nullptr, QString()));
        ASSERT_EQ(HXNDService::instance()->initialize(params.get()), kHXStatusOK);
        // The answer is looked up when a box comes up, so a test can change mBoxAnswer between two
        // commands.
        HalvexMessageBox::setResponder([this](const HalvexMessageBox::Request& inRequest) {
            mBoxes.append(inRequest);
            return mBoxAnswer;
        });
    }
    // Order matters: the responders go first, as they capture the fixture or locals of a test that
    // has ended, then the manager, and last the service it works on. A test may already have shut
    // the service down, so shutdown() can run a second time here.
    void TearDown() override
    {
        HalvexDialog::setResponder({});
        HalvexMessageBox::setResponder({});
        mMgr.reset();
        HXNDService::instance()->shutdown();
    }

    // Kept out of SetUp so that a test can change the service first. A second call replaces the
    // manager by a new one over the same running service.
    void initialize()
    {
        HXStyleMgrSetupInfo setup;
        setup.mCategoryType = "kavora";
        setup.mCategoryName = "Kavora";
        setup.mPersonalityID = kPersonality;
        mMgr = std::make_unique<HXStylesMgr>();
        ASSERT_EQ(mMgr->initialize(&mDelegate, setup), kHXStatusOK);
    }
    // A style of the category; its data is its name.
    QString addStyle(const QString& inName, bool inFactory)
    {
        CFDataRef data = HXCFDataCreate(inName.toUtf8());
        QString uuid;
        if (inFactory) {
            HXNDPresetWrapper* preset = nullptr;
            // Factory styles get an ID chosen here: "Default" gets kDefaultID, "Zeta" gets
            // "factory-Zeta". For a user style no ID is passed in, so it has to be read back from
            // the new preset.
            const QString id = inName == "Default" ? kDefaultID : "factory-" + inName;
            EXPECT_EQ(mMgr->createPresetWithUUID(inName, id, data, &preset), kHXStatusOK);
            if (preset) {
                preset->getUUID(uuid);
                // The create calls hand back a reference of their own, to be released once the
                // uuid has been read.
                preset->Release();
            }
        } else {
            HXNDPresetWrapper* preset = mMgr->createPreset(inName, data);
            EXPECT_NE(preset, nullptr);
            if (preset) {
                preset->getUUID(uuid);
                preset->Release();
            }
        }
        // Created in this helper, so released here on both paths.
        CFRelease(data);
        return uuid;
    }
    // The menu as text: each entry's text, "-" for a separator; commands with their state.
    QStringList menuTexts()
    {
        // A new menu for each call, so the texts show the present state and no entries from an
        // earlier one.
        QMenu menu;
        EXPECT_EQ(mMgr->populateStylesMenu(&menu), kHXStatusOK);
        QStringList texts;
        for (QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                texts.append("-");
                continue;
            }
            // A "*" in the result is part of the action's own text; only " [x]" and " (off)" are
            // added here, in that order. A changed current style thus reads "Style 2* [x]".
            QString text = action->text();
            if (action->isChecked())
                text += " [x]";
            if (!action->isEnabled())
                text += " (off)";
            texts.append(text);
        }
        return texts;
    }
    QByteArray dataOf(const QString& inUuid)
    {
        // getPresetCopy() returns a reference that adopt() takes over and releases at the end. For
        // a style that does not exist the result is empty, which the delete test uses as proof
        // that a style is gone.
        auto preset = HXRef<HXNDPresetWrapper>::adopt(mMgr->getPresetCopy(inUuid));
        return preset ? preset->dataBytes() : QByteArray();
    }

    // Declared before mMgr and so destroyed after it, because the manager is given this object's
    // address.
    FakeDelegate mDelegate;
    std::unique_ptr<HXStylesMgr> mMgr;
    QVector<HalvexMessageBox::Request> mBoxes;
    HalvexMessageBox::Answer mBoxAnswer = HalvexMessageBox::Answer(QMessageBox::Ok);
};

} // namespace

// User styles first, then factory styles, each group in natural order (digits by value, case
// and accents ignored) with a separator after it; then the three commands.
TEST_F(HXStylesMgrTest, MenuCompositionAndOrder)
{
    initialize();
    addStyle("Default", true);
    // The photo holds "photo" and the style "Default", yet no "*" is expected: the test has not
    // called syncSelectedStyle() since adding the style. The rows below do so before they look at
    // the menu.
    EXPECT_EQ(menuTexts(), (QStringList{"Default [x]", "-", "Update Style With Current Settings (off)",
                                        "Save New Style...", "Delete a Style... (off)"}));

    const QString style2 = addStyle("Style 2", false);
    addStyle("style 10", false);
    addStyle("Éclair", false);
    addStyle("apple", false);
    addStyle("Zeta", true);
    // Made after "Éclair" but expected before it. The two are equal once case and accents are
    // ignored, so the order of creation does not settle the tie.
    addStyle("eclair", false);
    struct Row {
        const char* name;
        QString current;
        QByteArray photo;
        QStringList expected;
    };
    // The photo decides the mark: "Default" equals that style's data, while "changed" equals no
    // style's data. The Update command is on only when the current style is a user style and
    // differs from the photo.
    const Row rows[] = {
        {"the default style, unchanged", kDefaultID, "Default",
         {"apple", "eclair", "Éclair", "Style 2", "style 10", "-", "Default [x]", "Zeta", "-",
          "Update Style With Current Settings (off)", "Save New Style...", "Delete a Style..."}},
        {"a changed user style: marked, and it can be updated", style2, "changed",
         {"apple", "eclair", "Éclair", "Style 2* [x]", "style 10", "-", "Default", "Zeta", "-",
          "Update Style With Current Settings", "Save New Style...", "Delete a Style..."}},
        {"a changed factory style: marked, never updated", "factory-Zeta", "changed",
         {"apple", "eclair", "Éclair", "Style 2", "style 10", "-", "Default", "Zeta* [x]", "-",
          "Update Style With Current Settings (off)", "Save New Style...", "Delete a Style..."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mDelegate.mCurrent = row.current;
        mDelegate.mData = row.photo;
        // The current style and the photo were changed directly in the delegate, so the manager
        // has to be told to look again before the menu is built.
        mMgr->syncSelectedStyle();
        EXPECT_EQ(menuTexts(), row.expected);
    }
    // The menu carries each style's uuid and the commands' ids as data.
    QMenu menu;
    // Positions count separators too: user styles are 0 to 4, a separator 5, factory styles 6 and
    // 7, a separator 8 and the commands 9 to 11. "Style 2" is therefore at 3. Another style in the
    // list above shifts these numbers.
    ASSERT_EQ(mMgr->populateStylesMenu(&menu), kHXStatusOK);
    EXPECT_EQ(menu.actions()[3]->data().toString(), style2);
    EXPECT_TRUE(mMgr->isUpdateStyleMenuCommand(menu.actions()[9]->data().toString()));
    EXPECT_TRUE(mMgr->isSaveStyleMenuCommand(menu.actions()[10]->data().toString()));
    EXPECT_TRUE(mMgr->isDeleteStyleMenuCommand(menu.actions()[11]->data().toString()));
    // Left by the last row of the table, whose sync reported the changed factory style to the
    // delegate.
    EXPECT_EQ(mDelegate.mShown, (QPair<QString, QString>{"factory-Zeta", "Zeta*"}));
}

// Save: the name is asked for, the style made from the photo and applied to it; a name that a
// style has in any letter case is refused and the dialog stays open.
TEST_F(HXStylesMgrTest, SaveStyleAsksForAFreeName)
{
    initialize();
    addStyle("Default", true);
    QStringList names;
    int attempts = 0;
    // Plays the user: each call offers the next entry of names, and once they run out it cancels.
    // Without that cancel a refused name would leave the dialog with no way to end.
    HalvexDialog::setResponder([&](QDialog& ioDialog) {
        // The cast to a reference throws if another kind of dialog comes up, so a wrong dialog
        // cannot pass unnoticed.
        auto& dialog = dynamic_cast<HXCoreSaveStyleDialog&>(ioDialog);
        EXPECT_EQ(dialog.windowTitle(), "Save Preset");
        EXPECT_EQ(dialog.nameField()->placeholderText(), "Preset Name");
        const QString name = attempts < int(names.size()) ? names[attempts] : QString();
        ++attempts;
        if (name.isEmpty()) {
            dialog.onRejected();
            return;
        }
        dialog.nameField()->setText(name);
        dialog.onAccepted();
    });
    names = {" Portrait "};
    mDelegate.mData = "photo-settings";
    ASSERT_EQ(mMgr->doSaveStyle(), kHXStatusOK);
    ASSERT_EQ(mDelegate.mSelected.size(), 1);
    const QString uuid = mDelegate.mSelected[0];
    auto saved = HXRef<HXNDPresetWrapper>::adopt(mMgr->getPresetCopy(uuid));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name(), "Portrait");
    EXPECT_FALSE(saved->isFactory());
    EXPECT_EQ(saved->dataBytes(), QByteArray("photo-settings"));
    EXPECT_EQ(mDelegate.mCopies, 2);   // before and after the style was applied
    // No "*" in the name: the style was made from the photo's own data, so the two match after the
    // save.
    EXPECT_EQ(mDelegate.mShown, (QPair<QString, QString>{uuid, "Portrait"}));

    // Taken names, in any case, of user and factory styles; then the user gives up.
    for (const char* taken : {"portrait", "DEFAULT"}) {
        SCOPED_TRACE(taken);
        mBoxes.clear();
        // The responder uses attempts as its index into names, so without the reset the taken name
        // would never be offered.
        attempts = 0;
        names = {QString::fromUtf8(taken)};
        ASSERT_EQ(mMgr->doSaveStyle(), kHXStatusOK);
        // The first attempt offers the taken name and is refused, the second finds no name left
        // and cancels. Giving up still returns kHXStatusOK.
        EXPECT_EQ(attempts, 2);
        ASSERT_EQ(mBoxes.size(), 1);
        EXPECT_EQ(mBoxes[0].text, QStringLiteral("Preset '%1' already exists. Please enter another name.").arg(taken));
        // Still the one selection from the first save: neither round applied a style.
        EXPECT_EQ(mDelegate.mSelected.size(), 1);
    }
}

// Update: asked with the style's name; Update replaces the style's data with the photo's,
// Cancel leaves it. Factory styles are not updated.
TEST_F(HXStylesMgrTest, UpdateStyleAsksFirst)
{
    initialize();
    const QString portrait = addStyle("Portrait", false);
    // Set after initialize() and without a sync. The question below still names "Portrait", so the
    // command itself must find out the current style.
    mDelegate.mCurrent = portrait;
    mDelegate.mData = "new-settings";
    mBoxAnswer = HalvexMessageBox::Answer(QMessageBox::Cancel);
    ASSERT_EQ(mMgr->doUpdateStyle(), kHXStatusOK);
    ASSERT_EQ(mBoxes.size(), 1);
    EXPECT_EQ(mBoxes[0].title, "Update Style");
    EXPECT_EQ(mBoxes[0].text, "Update Style?");
    EXPECT_EQ(mBoxes[0].informativeText, "Would you like to update the Portrait style with the current settings?");
    // The Update button is the standard Save button with another label, which is why the answer
    // that confirms the update is QMessageBox::Save.
    EXPECT_EQ(mBoxes[0].defaultButton, QMessageBox::Save);
    EXPECT_EQ(mBoxes[0].defaultButtonText, "Update");
    // addStyle() stored the name as data, so "Portrait" here means that nothing was written.
    EXPECT_EQ(dataOf(portrait), QByteArray("Portrait"));

    mBoxAnswer = HalvexMessageBox::Answer(QMessageBox::Save);
    ASSERT_EQ(mMgr->doUpdateStyle(), kHXStatusOK);
    EXPECT_EQ(dataOf(portrait), QByteArray("new-settings"));
    EXPECT_EQ(mDelegate.mShown, (QPair<QString, QString>{portrait, "Portrait"}));

    const QString zeta = addStyle("Zeta", true);
    mDelegate.mCurrent = zeta;
    ASSERT_EQ(mMgr->doUpdateStyle(), kHXStatusOK);
    // No third box: for a factory style the command returns kHXStatusOK without asking and leaves
    // the data as it was.
    EXPECT_EQ(mBoxes.size(), 2);
    EXPECT_EQ(dataOf(zeta), QByteArray("Zeta"));
}

// Delete: only user styles are offered; the chosen one goes and the default style is selected,
// also when another style was current. A delete the service refuses changes nothing.
TEST_F(HXStylesMgrTest, DeleteStyleOffersUserStylesOnly)
{
    initialize();
    addStyle("Default", true);
    const QString a = addStyle("A", false);
    const QString b = addStyle("B", false);
    QStringList offered;
    bool deleteFirst = false;
    HalvexDialog::setResponder([&](QDialog& ioDialog) {
        auto& dialog = dynamic_cast<HXCoreDeleteStyleDialog&>(ioDialog);
        offered.clear();
        for (int i = 0; i < dialog.stylesComboBox()->count(); ++i)
            offered.append(dialog.stylesComboBox()->itemText(i));
        // Row 0 is the placeholder, so row 2 is the second user style: "B" in the first round and,
        // with "B" gone, "C" in the second.
        dialog.stylesComboBox()->setCurrentIndex(2);
        // The style goes away before the user presses Delete.
        if (deleteFirst)
            HXNDService::instance()->deletePreset(
                QStringToNdServiceUuid(dialog.stylesComboBox()->currentData().toString()), true, QString());
        // The combo box was filled before the style could go away, so with deleteFirst set the
        // dialog is accepted with the uuid of a style that no longer exists.
        dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
    });
    // "A" is current while "B" gets deleted, which shows that the default style is selected even
    // if the deleted one was not in use.
    mDelegate.mCurrent = a;
    ASSERT_EQ(mMgr->doDeleteStyle(), kHXStatusOK);
    EXPECT_EQ(offered, (QStringList{" - Select Preset to Delete - ", "A", "B"}));
    EXPECT_FALSE(dataOf(b).size());
    EXPECT_EQ(mDelegate.mSelected, QStringList{kDefaultID});

    addStyle("C", false);
    deleteFirst = true;
    // Emptied so that the check after the second round sees only what that round selected.
    mDelegate.mSelected.clear();
    ASSERT_EQ(mMgr->doDeleteStyle(), kHXStatusOK);
    EXPECT_EQ(offered, (QStringList{" - Select Preset to Delete - ", "A", "C"}));
    // The failed delete selects nothing, although the command itself returns kHXStatusOK.
    EXPECT_TRUE(mDelegate.mSelected.isEmpty());
    EXPECT_EQ(dataOf(a), QByteArray("A"));
}

// Without the presets service the manager starts (start-up goes on) with no styles to list;
// every call that needs the service fails or answers nothing, without touching it.
TEST_F(HXStylesMgrTest, WithoutThePresetsServiceNothingHappens)
{
    // SetUp has started the service, so it is stopped before the manager is made. The manager is
    // set up by hand because setup is used again at the end with one field changed.
    HXNDService::instance()->shutdown();
    HXStyleMgrSetupInfo setup;
    setup.mCategoryType = "kavora";
    setup.mCategoryName = "Kavora";
    setup.mPersonalityID = kPersonality;
    mMgr = std::make_unique<HXStylesMgr>();
    // Capturing starts before initialize(), so statuses logged during start-up count towards the
    // total checked below.
    HXLogCapture log;
    EXPECT_EQ(mMgr->initialize(&mDelegate, setup), kHXStatusOK);
    QMenu menu;
    EXPECT_EQ(mMgr->populateStylesMenu(&menu), kHXStatusOK);
    QStringList entries;
    for (const QAction* action : menu.actions())
        entries.append(action->text() + (action->isEnabled() ? "" : " (disabled)"));
    // With no styles there are no separators either. Save stays enabled even so, and its command
    // then fails with kHXStatusServiceNotRunning.
    EXPECT_EQ(entries, (QStringList{"Update Style With Current Settings (disabled)", "Save New Style...",
                                    "Delete a Style... (disabled)"}));
    EXPECT_EQ(mMgr->getPresetCopy(kDefaultID), nullptr);
    CFDataRef data = HXCFDataCreate("x");
    EXPECT_EQ(mMgr->createPreset("A", data), nullptr);
    HXNDPresetWrapper* preset = nullptr;
    EXPECT_EQ(mMgr->createPresetWithUUID("A", "id", data, &preset), kHXStatusServiceNotRunning);
    CFRelease(data);
    EXPECT_EQ(mMgr->doSaveStyle(), kHXStatusServiceNotRunning);
    EXPECT_EQ(mMgr->doUpdateStyle(), kHXStatusServiceNotRunning);
    EXPECT_EQ(mMgr->doDeleteStyle(), kHXStatusServiceNotRunning);
    EXPECT_FALSE(mMgr->searchPresets("A"));
    mMgr->syncSelectedStyle();
    EXPECT_TRUE(mDelegate.mShown.first.isEmpty());
    // A lower bound, so a further log entry for the same status does not break the test.
    EXPECT_GE(log.countStatus(kHXStatusServiceNotRunning), 4);

    // Without the service initialize() returned kHXStatusOK above, but an empty category type is
    // refused all the same.
    setup.mCategoryType.clear();
    EXPECT_EQ(mMgr->initialize(&mDelegate, setup), kHXStatusEmptyID);
}

// The category is made once; factory styles need a name, a uuid and data.
TEST_F(HXStylesMgrTest, CategoryAndFactoryStyles)
{
    initialize();
    HXNDPresetCategory* category = nullptr;
    ASSERT_EQ(HXNDService::instance()->getCategoryCopy(kHXNDUsageStyle, "kavora", kPersonality, &category), kHXStatusOK);
    ASSERT_NE(category, nullptr);
    const std::string uuid = category->uuid();
    EXPECT_EQ(category->mName, "Kavora");
    EXPECT_EQ(category->pluginIDs(), std::list<QString>{kPersonality});
    // getCategoryCopy() hands over a reference, so each of the two calls in this test is paired
    // with a Release().
    category->Release();
    // A second manager meets the category made by the first. An unchanged uuid shows that it was
    // found again and not made anew.
    initialize();
    ASSERT_EQ(HXNDService::instance()->getCategoryCopy(kHXNDUsageStyle, "kavora", kPersonality, &category), kHXStatusOK);
    EXPECT_EQ(category->uuid(), uuid);
    category->Release();

    CFDataRef data = HXCFDataCreate("x");
    HXNDPresetWrapper* preset = nullptr;
    HXLogCapture log;
    // Each of these calls leaves out one thing, in turn the uuid, the name and the data, so each
    // check is tested by itself.
    EXPECT_EQ(mMgr->createPresetWithUUID("Name", "", data, &preset), kHXStatusBadInput);
    EXPECT_EQ(mMgr->createPresetWithUUID("", "id", data, &preset), kHXStatusBadInput);
    EXPECT_EQ(mMgr->createPresetWithUUID("Name", "id", nullptr, &preset), kHXStatusBadInput);
    EXPECT_EQ(preset, nullptr);
    EXPECT_EQ(mMgr->createPreset("", data), nullptr);
    // Two of the refused calls named this ID; neither left a preset behind.
    EXPECT_EQ(mMgr->getPresetCopy("id"), nullptr);
    ASSERT_EQ(mMgr->createPresetWithUUID("Name", "id", data, &preset), kHXStatusOK);
    EXPECT_TRUE(preset->isFactory());
    EXPECT_EQ(preset->uuid(), "id");
    preset->Release();
    // Part of a name is enough for a match: "am" occurs in "Name".
    EXPECT_TRUE(mMgr->searchPresets("am"));
    EXPECT_FALSE(mMgr->searchPresets("zz"));
    CFRelease(data);
}
