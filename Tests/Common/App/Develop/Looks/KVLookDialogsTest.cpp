/*
 * Checks the three look dialogs: their titles, widgets and choices, and the rules for a look's
 * name. The forms are inspected through child widgets found by object name, so those names are
 * part of what is tested. For the name rules a controller runs over a Looks folder that already
 * holds "Summer", and each name is typed into the field and accepted from code. The fixture
 * answers the message boxes and records them in mBoxes, so a refusal does not block the test and
 * its warning can be compared.
 */
#include "KVLookTestSupport.h"

#include "Common/App/Develop/Looks/KVLearnNewLookDlg.h"
#include "Common/App/Develop/Looks/KVRenameLookDlg.h"
#include "Common/App/Develop/Looks/KVUpdateLookDlg.h"

#include "HXWidgets/HalvexCheckBox.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexLabeledComboWidget.h"
#include "HXWidgets/HalvexLineEdit.h"

#include <QDialogButtonBox>
#include <QPushButton>

namespace {

class KVLookDialogsTest : public KVLookTest::LookFixture {};

// Shared by the learn and update dialogs. A failed ASSERT leaves just this function, not the test
// that called it.
void expectLearnFromChoices(const QDialog& inDialog)
{
    auto* combo = inDialog.findChild<HalvexLabeledComboWidget*>("mComboLearnFrom");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->labelText(), "Learn From");
    ASSERT_EQ(combo->count(), 3);
    const char* const texts[] = {"Current Folder", "Entire Catalog", "Selected Photos"};
    for (int i = 0; i < 3; ++i) {
        combo->setCurrentIndex(i);
        EXPECT_EQ(combo->currentText(), texts[i]);
        // The stored value is the index plus one: "Current Folder" is 1, "Entire Catalog" 2 and
        // "Selected Photos" 3.
        EXPECT_EQ(combo->currentData(Qt::UserRole).toInt(), i + 1);
    }
    // The loop ends on "Selected Photos". Going back to the first entry matters to the caller,
    // which then expects learnFrom() to be 1.
    combo->setCurrentIndex(0);
    auto* basics = inDialog.findChild<HalvexCheckBox*>("mCBAdjustBasics");
    ASSERT_NE(basics, nullptr);
    EXPECT_EQ(basics->text(), "Adjust Basics");
    EXPECT_FALSE(basics->isChecked());
}

TEST_F(KVLookDialogsTest, FormsCarryTheirTitlesWidgetsAndChoices)
{
    KVLearnNewLookDlg learn;
    EXPECT_EQ(learn.objectName(), "KVLearnNewLookDlg");
    EXPECT_EQ(learn.windowTitle(), "Learn New Look");
    EXPECT_EQ(learn.findChild<HalvexLabel*>("mLabel")->text(), "Learn your editing style so Kavora can mimic it.");
    EXPECT_EQ(learn.findChild<HalvexLabel*>("mLabelLookName")->text(), "Look Name");
    ASSERT_NE(learn.findChild<HalvexLineEdit*>("mLineEditLookName")->validator(), nullptr);
    expectLearnFromChoices(learn);
    auto* buttons = learn.findChild<QDialogButtonBox*>("mButtonBox");
    EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), "Learn");
    EXPECT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
    EXPECT_EQ(learn.form().learnFrom(), 1);
    EXPECT_FALSE(learn.form().adjustBasics());

    KVUpdateLookDlg update;
    EXPECT_EQ(update.objectName(), "KVUpdateLookDlg");
    EXPECT_EQ(update.windowTitle(), "Update Look");
    // Without an object name findChild() matches a line edit of whatever name, so this shows that
    // the update dialog has no field for a name.
    EXPECT_EQ(update.findChild<HalvexLineEdit*>(), nullptr);
    expectLearnFromChoices(update);

    KVRenameLookDlg rename;
    EXPECT_EQ(rename.objectName(), "KVRenameLookDlg");
    EXPECT_EQ(rename.windowTitle(), "Rename Look");
    EXPECT_EQ(rename.findChild<HalvexLabel*>("mLabelLookName")->text(), "Look Name");
    EXPECT_EQ(rename.findChild<HalvexLabeledComboWidget*>(), nullptr);
    EXPECT_NE(rename.findChild<QDialogButtonBox*>("mButtonBox")->button(QDialogButtonBox::Ok), nullptr);
}

// The name dialogs refuse, with the warning of its rule, a name a look may not take, and stay
// open with the name selected for another try; any other name closes them, blanks kept.
TEST_F(KVLookDialogsTest, NameDialogsRefuseNamesALookMayNotTake)
{
    // Written before the controller starts, so "Summer" is an existing look when the names are
    // checked.
    makeLookFile("Summer", 1);
    startController();
    const QString blank = "A name requires at least one non-blank character.";
    // Taken from the controller, so the test follows its wording; further down, the text is only
    // required to mention the limit of 64.
    const QString invalid = KVLookCtrlr::nameProblemText(KVLookCtrlr::NameProblem::Invalid);
    const QString taken = "A look with this name already exists, please choose another.";
    struct Case {
        QString name;
        QString warning;   // empty: accepted
    };
    // The taken name is refused whatever its case, as "summer" shows. Only "." and ".." themselves
    // are refused for their dots: "..hidden" passes. A name of 64 characters is still accepted.
    const Case cases[] = {
        {"", blank},
        {"   ", blank},
        {"\t", invalid},            // not blank, but a control character
        {"a/b", invalid},
        {"back\\slash", invalid},
        {".", invalid},
        {"..", invalid},
        {QString("bidi\u202Eevil"), invalid},
        {"Summer", taken},
        {"summer", taken},
        {" Winter ", ""},
        {QString(64, 'n'), ""},
        {"..hidden", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Emptied for each case, so boxTexts() holds the warnings of this name alone and one
        // warning too many fails the comparison.
        mBoxes.clear();
        KVLearnNewLookDlg dialog;
        dialog.show();
        auto* edit = dialog.findChild<HalvexLineEdit*>("mLineEditLookName");
        edit->setText(c.name);
        // Calls what the Ok button would lead to. A refusal must return from here with the dialog
        // still visible.
        dialog.accept();
        if (c.warning.isEmpty()) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_TRUE(mBoxes.isEmpty());
            // The name is compared untrimmed: " Winter " keeps both its blanks.
            EXPECT_EQ(dialog.form().lookName(), c.name);
        } else {
            EXPECT_TRUE(dialog.isVisible());
            ASSERT_EQ(boxTexts(), QStringList{c.warning});
            EXPECT_EQ(mBoxes[0].kind, HalvexMessageBox::Kind::Warning);
            EXPECT_EQ(edit->selectedText(), c.name);
        }
    }
    EXPECT_TRUE(invalid.contains("64"));
    // The field itself takes no more than the longest name.
    KVLearnNewLookDlg longName;
    // setText() cuts the text to the field's maximum length, so of 65 characters only
    // kMaxNameLength remain and the dialog never sees a name that is too long.
    longName.findChild<HalvexLineEdit*>("mLineEditLookName")->setText(QString(65, 'n'));
    EXPECT_EQ(longName.form().lookName().size(), KVLookCtrlr::kMaxNameLength);

    // Renaming a look to its own name is refusing an existing name.
    mBoxes.clear();
    KVRenameLookDlg rename;
    rename.show();
    rename.findChild<HalvexLineEdit*>("mLineEditLookName")->setText("Summer");
    rename.accept();
    EXPECT_TRUE(rename.isVisible());
    EXPECT_EQ(boxTexts(), QStringList{taken});
}

} // namespace
