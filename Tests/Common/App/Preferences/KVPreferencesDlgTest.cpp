/*
 * Drives the whole preferences dialog as a user would: it edits widgets on the General, Cull and
 * Develop pages, closes the dialog in different ways and looks at what was stored. Results show up
 * in four places: the shared KVSettings store, the plug-in preferences file, the process-wide
 * develop defaults and the count of settingsDidChange signals. Accepting must validate first, then
 * save the pages and signal once; any other way out must leave those four places untouched.
 * Message boxes and modal dialogs are answered by responders, so no test waits for a person.
 */
#include "Common/App/Preferences/KVPreferencesDlg.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/MainWindow/KVMenuView.h"
#include "Common/App/Preferences/KVPaneCullSetMetaData.h"
#include "Common/App/Preferences/KVPluginPrefs.h"
#include "Common/App/Preferences/KVPrefsViewCull.h"
#include "Common/App/Preferences/KVPrefsViewDevelop.h"
#include "Common/App/Preferences/KVPrefsViewGeneral.h"
#include "Common/App/Support/KVDevelopDefaults.h"
#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVSettings.h"

#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexCheckBox.h"
#include "HXWidgets/HalvexHSliderEditWidget.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexRatingWidget.h"
#include "HXWidgets/HalvexDialog.h"
#include "HXWidgets/HalvexTabWidget.h"

#include "Support/KVLinkTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct DevelopDefaults {
    float amount, contrast, temperature, vibrance;
};

// The values are listed in the order of the struct's members, as aggregate initialisation pairs
// them by position.
DevelopDefaults currentDevelopDefaults()
{
    return {gAutoDevelopDefaultAmount, gAutoDevelopContrastBias, gAutoDevelopTemperatureBias, gAutoDevelopVibranceBias};
}

// Gives each test an empty store, no plug-in file and known develop defaults, and records signals
// and warnings in its own members. The settings object and the develop defaults are shared by the
// whole process, so what one test leaves in them would otherwise reach the next.
class KVPreferencesDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KVLinkTest::completeHostConfig();
        mSettings = KVSettings::sharedInstance();
        mSettings->mSettings->clear();
        // A value that no page edits here; the test for OK checks that it is still 0 after saving.
        mSettings->setValue(kKVSettingShowDebug, 0);
        mSettings->sync();
        QFile::remove(KVPluginPrefs::filePath().path());
        gAutoDevelopDefaultAmount = 1.0f;
        gAutoDevelopContrastBias = 0.0f;
        gAutoDevelopTemperatureBias = 0.0f;
        gAutoDevelopVibranceBias = 0.0f;
        // mContext ties the connection to the fixture: when it is destroyed Qt drops the
        // connection, so the longer-lived controller can't call into a dead test object.
        QObject::connect(&gKVCtrlr, &KVCtrlr::settingsDidChange, &mContext, [this] { ++mSettingsChanged; });
        HalvexMessageBox::setResponder([this](const HalvexMessageBox::Request& inRequest) {
            mWarnings.append(inRequest);
            return HalvexMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        // The responder captured this, so it has to be cleared before the fixture goes away.
        HalvexMessageBox::setResponder({});
        mSettings->mSettings->clear();
        QFile::remove(KVPluginPrefs::filePath().path());
    }

    // What another reader of the INI file sees: only what has reached the disk.
    QVariant onDisk(KVSettingsKey inKey) const
    {
        // The raw QVariant is returned without the defaults that KVSettings supplies: a key that
        // isn't stored gives an invalid value, which converts to false or 0.
        QSettings file(mSettings->mSettings->fileName(), QSettings::IniFormat);
        return file.value(KVSettings::key(inKey));
    }

    // One change on each page: every box unticked, Duplicates at 5 stars, Amount at 130.
    static void editEveryPage(KVPreferencesDlg& ioDialog)
    {
        ioDialog.findChild<QCheckBox*>(QStringLiteral("mCBBringKavoraForward"))->setChecked(false);
        ioDialog.findChild<HalvexCheckBox*>(QStringLiteral("mCBStartWithLightroom"))->setChecked(false);
        dupesRating(ioDialog)->setRating(5);
        // The slider counts in hundredths, so 130 is stored as 1.3.
        ioDialog.findChild<HalvexHSliderEditWidget*>(QStringLiteral("mSliderLAIAmount"))->setValue(130);
    }
    static HalvexRatingWidget* dupesRating(KVPreferencesDlg& ioDialog)
    {
        // Page 1 is the Cull tab, and row 1 of its Set Metadata pane is Duplicates, after Selected
        // in row 0.
        auto* cull = qobject_cast<KVPrefsViewCull*>(ioDialog.page(1));
        return cull->setMetaDataPane()->rows().at(1).mRatingWidget;
    }
    void expectNothingSaved()
    {
        mSettings->sync();
        // Tests for absence and not for a value, since storing an unchanged default would count as
        // saving too. That is why kKVSettingCullRecurse is in the list: no edit touches it, yet a
        // successful OK stores it.
        for (KVSettingsKey key : {kKVSettingBringKavoraForward, kKVSettingCullGradeSettings,
                                  kKVSettingAutoDevelopDefaultAmount, kKVSettingCullRecurse}) {
            SCOPED_TRACE(KVSettings::key(key).toStdString());
            EXPECT_FALSE(mSettings->contains(key));
        }
        EXPECT_FALSE(QFile::exists(KVPluginPrefs::filePath().path()));
        const DevelopDefaults now = currentDevelopDefaults();
        EXPECT_EQ(now.amount, 1.0f);
        EXPECT_EQ(now.contrast, 0.0f);
        EXPECT_EQ(mSettingsChanged, 0);
    }

    KVSettings* mSettings = nullptr;
    QObject mContext;
    int mSettingsChanged = 0;
    QList<HalvexMessageBox::Request> mWarnings;
};

} // namespace

TEST_F(KVPreferencesDlgTest, BuildsThreeLoadedPagesInTabOrder)
{
    KVPreferencesDlg dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("KVPreferencesDlg"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_TRUE(dialog.isModal());
    // With SetFixedSize the dialog follows its layout's size hint, so it can change size along
    // with the current tab and the user can't resize it.
    EXPECT_EQ(dialog.layout()->sizeConstraint(), QLayout::SetFixedSize);
    HalvexTabWidget* tabs = dialog.tabWidget();
    EXPECT_EQ(tabs->objectName(), QStringLiteral("mTabWidget"));
    EXPECT_TRUE(tabs->adjustSizeToCurrentIndex());
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Cull"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Develop"));
    EXPECT_NE(qobject_cast<KVPrefsViewGeneral*>(dialog.page(0)), nullptr);
    EXPECT_NE(qobject_cast<KVPrefsViewCull*>(dialog.page(1)), nullptr);
    EXPECT_NE(qobject_cast<KVPrefsViewDevelop*>(dialog.page(2)), nullptr);
    EXPECT_EQ(tabs->currentIndex(), 0);
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Loaded in the constructor: the Cull page has built its panes, the boxes show the defaults.
    EXPECT_NE(qobject_cast<KVPrefsViewCull*>(dialog.page(1))->setMetaDataPane(), nullptr);
    EXPECT_TRUE(dialog.findChild<QCheckBox*>(QStringLiteral("mCBStartWithLightroom"))->isChecked());
}

TEST_F(KVPreferencesDlgTest, OkSavesEveryPageFlushesAndSignalsOnce)
{
    KVPreferencesDlg dialog;
    editEveryPage(dialog);
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // One signal for the whole dialog, although three pages were saved.
    EXPECT_EQ(mSettingsChanged, 1);
    EXPECT_TRUE(mWarnings.isEmpty());
    // On disk, not only in the store's memory.
    EXPECT_FALSE(onDisk(kKVSettingBringKavoraForward).toBool());
    EXPECT_FLOAT_EQ(onDisk(kKVSettingAutoDevelopDefaultAmount).toFloat(), 1.3f);
    EXPECT_EQ(onDisk(kKVSettingShowDebug).toInt(), 0);
    EXPECT_EQ(mSettings->cullGradeSettings()[KVCullGradeSettings::kDupes].rating, 5);
    // Not edited here: saving a page writes its unchanged values as well, in this case the default
    // true.
    EXPECT_TRUE(onDisk(kKVSettingCullRecurse).toBool());
    const DevelopDefaults now = currentDevelopDefaults();
    EXPECT_FLOAT_EQ(now.amount, 1.3f) << "new develop records take the amount at once";
    EXPECT_EQ(now.contrast, 0.0f);

    KVPluginPrefs prefs;
    ASSERT_EQ(KVPluginPrefs::read(prefs), 0);
    EXPECT_FALSE(prefs.start_with_lightroom);
}

TEST_F(KVPreferencesDlgTest, CancelEscapeAndClosingSaveNothing)
{
    // QDialog turns the Escape key into reject(), so the second row covers that key.
    const struct { const char* name; std::function<void(KVPreferencesDlg&)> close; } ways[] = {
        {"Cancel", [](KVPreferencesDlg& d) { d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click(); }},
        {"reject", [](KVPreferencesDlg& d) { d.reject(); }},
        {"close", [](KVPreferencesDlg& d) { d.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        KVPreferencesDlg dialog;
        // The dialog has to be visible, because QDialog routes close() through reject() when it is
        // showing.
        dialog.show();
        editEveryPage(dialog);
        way.close(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // The store isn't cleared between the passes, so each check also covers the ways tried
        // before it.
        expectNothingSaved();
    }
}

TEST_F(KVPreferencesDlgTest, CullValidationFailureKeepsTheDialogOpenAndSavesNoPage)
{
    KVPreferencesDlg dialog;
    dialog.show();
    editEveryPage(dialog);
    // Duplicates differs from Selected by default only in its stars, 3 against 4, so this one
    // change makes the two equal.
    dupesRating(dialog)->setRating(4);   // as Selected: unflagged, no label, 4 stars
    dialog.accept();

    ASSERT_EQ(mWarnings.size(), 1);
    EXPECT_EQ(mWarnings[0].kind, HalvexMessageBox::Kind::Warning);
    EXPECT_EQ(mWarnings[0].title, gKVHostConfig.productDisplayName());
    EXPECT_EQ(mWarnings[0].text, QStringLiteral("Each state in Set Metadata must have unique settings."));
    EXPECT_EQ(mWarnings[0].buttons, HalvexMessageBox::Ok);
    EXPECT_TRUE(dialog.isVisible());
    // General and Develop were edited as well, so this fails if either page is saved before the
    // Cull page has been validated.
    expectNothingSaved();
    EXPECT_EQ(dupesRating(dialog)->rating(), 4) << "the user's choices stay for another try";

    // Two stars is also Blurred's rating, but Blurred has the red label and Duplicates has none,
    // so the grades differ and the second try passes.
    dupesRating(dialog)->setRating(2);
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    // The refused attempt sent no signal, so the count is 1 after two calls to accept().
    EXPECT_EQ(mSettingsChanged, 1);
    EXPECT_EQ(mSettings->cullGradeSettings()[KVCullGradeSettings::kDupes].rating, 2);
}

TEST_F(KVPreferencesDlgTest, OpensModallyOverTheMainWindowFromTheButtonAndTheMenu)
{
    KVMainWindow window;
    QWidget* const savedWindow = gKVCtrlr.mMainWindow;
    // The controller is global while the window is local to this test, so the old pointer is kept
    // and put back at the end; otherwise the controller would point to a destroyed window.
    gKVCtrlr.mMainWindow = &window;
    KVMenuView menus(&gKVCtrlr);
    ASSERT_EQ(menus.buildEditMenu(), 0);

    const struct { const char* name; std::function<void()> open; } ways[] = {
        {"Preferences button", [&] { window.preferencesButton()->click(); }},
        {"Edit menu", [&] { menus.action(kKVActionPreferences)->trigger(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        QList<QWidget*> parents;
        // Stands in for the user: it notes the parent of each preferences dialog and rejects the
        // dialog, so opening it returns. It holds a reference to this pass's list and is cleared
        // before the list goes out of scope.
        HalvexDialog::setResponder([&parents](QDialog& ioDialog) {
            if (qobject_cast<KVPreferencesDlg*>(&ioDialog))
                parents.append(ioDialog.parentWidget());
            ioDialog.reject();
        });
        way.open();
        HalvexDialog::setResponder({});
        // Comparing the whole list checks two things at once: the dialog opened exactly once, and
        // the main window was its parent.
        EXPECT_EQ(parents, QList<QWidget*>({&window}));
    }
    EXPECT_EQ(mSettingsChanged, 0);
    gKVCtrlr.mMainWindow = savedWindow;
}
