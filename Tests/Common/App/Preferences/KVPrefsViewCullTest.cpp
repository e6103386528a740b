/*
 * Covers the Cull page of the preferences and its two panes, one for the metadata given to each
 * grade and one for the culling defaults. Values flow from the KVSettings store into the widgets
 * when a pane is built or the page is loaded, and back when the page is saved. Grades have to stay
 * distinguishable by rating, pick status and colour label, which is checked both on bare settings
 * and through the page. Label text gets special care, because an absent label and the combo's
 * "none" mean the same, and because case matters in one place and not in another.
 */
#include "Common/App/Preferences/KVPrefsViewCull.h"

#include "Common/App/Cull/KVCullThresholds.h"
#include "Common/App/Preferences/KVPaneCullSetDefaults.h"
#include "Common/App/Preferences/KVPaneCullSetMetaData.h"
#include "Common/App/Support/KVCullGradeSettings.h"
#include "Common/App/Support/KVSettings.h"

#include "HXWidgets/HalvexCheckBox.h"
#include "HXWidgets/HalvexComboBox.h"
#include "HXWidgets/HalvexFlaggedButton.h"
#include "HXWidgets/HalvexGradientSteppedHSliderEditWidget.h"
#include "HXWidgets/HalvexHSliderEditWidget.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexPane.h"
#include "HXWidgets/HalvexPanes.h"
#include "HXWidgets/HalvexRatingWidget.h"

#include <QFormLayout>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Empties the shared store before and after each test, so a page opens on the built-in defaults
// unless a test stores something first. Warnings are counted and answered with Ok, so a validation
// failure can't block the run.
class KVPrefsViewCullTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSettings = KVSettings::sharedInstance();
        mSettings->mSettings->clear();
        HalvexMessageBox::setResponder([this](const HalvexMessageBox::Request&) {
            ++mWarnings;
            return HalvexMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        HalvexMessageBox::setResponder({});
        mSettings->mSettings->clear();
    }
    // The stored label names, read as the raw JSON (before any normalisation).
    QJsonObject storedGrades() const
    {
        // Reads the JSON directly, because cullGradeSettings() turns a stored "none" back into an
        // empty label and would hide what was written.
        return mSettings->mSettings->value(QStringLiteral("CullGradeSettings")).toJsonDocument().object();
    }

    KVSettings* mSettings = nullptr;
    int mWarnings = 0;
};

} // namespace

TEST_F(KVPrefsViewCullTest, LoadStacksSetMetadataAboveCullingDefaults)
{
    KVPrefsViewCull page;
    // The pointer stays null until load() has built the panes, so callers must load the page
    // before they ask for one.
    EXPECT_EQ(page.setMetaDataPane(), nullptr) << "nothing is built before load";
    ASSERT_EQ(page.load(), 0);
    auto* panes = page.findChild<HalvexPanes*>();
    ASSERT_NE(panes, nullptr);
    EXPECT_EQ(panes->minimumWidth(), 350);
    EXPECT_EQ(panes->preferences(), nullptr);
    ASSERT_EQ(panes->panes().size(), 2);
    // Listed from top to bottom, as the index is also the pane's position in the stack.
    const struct { HalvexPaneControlsWidget* body; const char* header; } expected[] = {
        {page.setMetaDataPane(), "Set Metadata"}, {page.setDefaultsPane(), "Culling Defaults"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].header);
        HalvexPane* pane = panes->panes().at(i);
        EXPECT_EQ(pane->body(), expected[i].body);
        EXPECT_EQ(expected[i].body->headerName(), QLatin1String(expected[i].header));
        // The two panes start open and act as fixed sections: they can't be selected or moved, and
        // they show no overflow menu.
        EXPECT_TRUE(pane->isExpanded());
        EXPECT_FALSE(pane->isSelectable());
        EXPECT_FALSE(pane->isMoveable());
        EXPECT_FALSE(pane->isOverflowMenuVisible());
    }
}

TEST_F(KVPrefsViewCullTest, DefaultGradesShowInDisplayOrder)
{
    // Built on its own, without a page or a load() call: the pane fills its rows from the settings
    // in its constructor.
    KVPaneCullSetMetaData pane;
    // The row position and the grade index are separate things, so each row is checked for the
    // grade it stands for as well as for what it shows.
    const struct { const char* label; int grade; int stars; const char* color; } expected[] = {
        {"Selected", KVCullGradeSettings::kSelect, 4, "None"},
        {"Duplicates", KVCullGradeSettings::kDupes, 3, "None"},
        {"Eyes Closed", KVCullGradeSettings::kEyesClosed, 1, "Yellow"},
        {"Blurred", KVCullGradeSettings::kBlurred, 2, "Red"},
    };
    auto* form = qobject_cast<QFormLayout*>(pane.layout());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->fieldGrowthPolicy(), QFormLayout::FieldsStayAtSizeHint);
    ASSERT_EQ(pane.rows().size(), 4);
    ASSERT_EQ(form->rowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].label);
        const KVPaneCullSetMetaData::Row& row = pane.rows().at(i);
        auto* label = qobject_cast<HalvexLabel*>(form->itemAt(i, QFormLayout::LabelRole)->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QLatin1String(expected[i].label));
        // The field is a container around the row's controls, not the rating widget itself, hence
        // the ancestor check.
        EXPECT_TRUE(form->itemAt(i, QFormLayout::FieldRole)->widget()->isAncestorOf(row.mRatingWidget));
        EXPECT_EQ(row.mGradeIndex, expected[i].grade);
        EXPECT_EQ(row.mRatingWidget->rating(), expected[i].stars);
        EXPECT_EQ(row.mFlaggedButton->mCheckState, HalvexFlaggedButton::kUnflagged);
        EXPECT_EQ(row.mComboBox->currentText(), QLatin1String(expected[i].color));
    }
}

TEST_F(KVPrefsViewCullTest, RowsWriteTheGradeOfTheirKey)
{
    KVPaneCullSetMetaData pane;
    // The third row is eyes closed, the fourth blurred: the reverse of the grades' own order.
    pane.rows().at(2).mRatingWidget->setRating(5);
    // A single click on an unflagged button gives rejected, which comes out below as pick status
    // -1.
    pane.rows().at(2).mFlaggedButton->click();   // rejected
    pane.rows().at(3).mComboBox->setCurrentIndex(4);   // Blue
    // Collects the grades from the widgets as they stand now; nothing has been saved to the store.
    const KVCullGradeSettings grades = pane.gradeSettings();
    EXPECT_EQ(grades[KVCullGradeSettings::kEyesClosed].rating, 5);
    EXPECT_EQ(grades[KVCullGradeSettings::kEyesClosed].pickStatus, -1);
    // The combo shows "Yellow", but the grade carries the lower-case name. This row's label wasn't
    // touched, so it also shows that editing the stars and the flag leaves the label alone.
    EXPECT_EQ(grades[KVCullGradeSettings::kEyesClosed].colorNameForLabel, QStringLiteral("yellow"));
    EXPECT_EQ(grades[KVCullGradeSettings::kBlurred].rating, 2);
    EXPECT_EQ(grades[KVCullGradeSettings::kBlurred].colorNameForLabel, QStringLiteral("blue"));
    // An untouched grade without a label comes back as "none", not as the empty string of the
    // defaults.
    EXPECT_EQ(grades[KVCullGradeSettings::kSelect].colorNameForLabel, QStringLiteral("none"));
    // The key stays with its grade although the rows are shown in another order.
    EXPECT_EQ(grades[KVCullGradeSettings::kBlurred].key, QStringLiteral("blurred_grade"));
}

TEST_F(KVPrefsViewCullTest, GradesMustDifferInRatingPickStatusOrLabel)
{
    struct Edit { int grade; int rating; int pickStatus; const char* label; };
    // Two grades collide when rating, pick status and label all match, with case ignored and
    // "none" equal to no label. Selected is 4 stars, unflagged, no label, so Duplicates at 4, 0
    // and "" collides, while pick status 1 or the label "green" keeps them apart. Eyes Closed at
    // 2, 0 and "RED" collides with Blurred at 2, 0 and "red". That last pair also makes sure the
    // comparison reaches the final two grades.
    const struct { const char* name; std::vector<Edit> edits; bool collide; } table[] = {
        {"defaults", {}, false},
        {"dupes as selects", {{KVCullGradeSettings::kDupes, 4, 0, ""}}, true},
        {"differ by pick status only", {{KVCullGradeSettings::kDupes, 4, 1, ""}}, false},
        {"differ by label only", {{KVCullGradeSettings::kDupes, 4, 0, "green"}}, false},
        {"labels differ in case only", {{KVCullGradeSettings::kEyesClosed, 2, 0, "RED"}}, true},
        {"none and no label are the same", {{KVCullGradeSettings::kDupes, 4, 0, "none"}}, true},
        {"last two alike", {{KVCullGradeSettings::kEyesClosed, 2, 0, "red"}}, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // Fresh defaults for each row, so the edits of one row don't add up with those of the
        // next.
        KVCullGradeSettings grades;
        // Replaces the whole grade but carries its own key over, so a row changes just the three
        // compared values.
        for (const Edit& edit : row.edits)
            grades[edit.grade] = {edit.rating, edit.pickStatus, QLatin1String(edit.label), grades[edit.grade].key};
        EXPECT_EQ(KVPrefsViewCull::hasCollidingGrades(grades), row.collide);
    }
}

TEST_F(KVPrefsViewCullTest, SaveStoresTheGradesAndTheCullingDefaults)
{
    KVPrefsViewCull page;
    ASSERT_EQ(page.load(), 0);
    EXPECT_TRUE(page.validate());
    KVPaneCullSetDefaults* defaults = page.setDefaultsPane();
    defaults->recurseCheckBox()->setChecked(false);
    defaults->thresholds()->form().mSliderVisualSimilarity->setValue(3);
    // The time is in seconds; the value set here is the number read back from the store below.
    defaults->thresholds()->setTimeBetweenPhotos(105);
    ASSERT_EQ(page.save(), 0);

    EXPECT_FALSE(mSettings->cullRecurse());
    // Not changed above, so the default true must come through the save.
    EXPECT_TRUE(mSettings->cullDetectEyesClosedAndBlurryPhoto());
    EXPECT_EQ(mSettings->cullVisualSimilarity(), 3);
    EXPECT_EQ(mSettings->cullTimeBetweenPhotos(), 105);
    // Unchanged grades are stored with the combo's "none" for no label; read back, that is
    // no label again, as the defaults have it.
    const QJsonObject stored = storedGrades();
    EXPECT_EQ(stored.value("select_grade").toObject().value("colorNameForLabel").toString(), QStringLiteral("none"));
    EXPECT_EQ(stored.value("dupes_grade").toObject().value("colorNameForLabel").toString(), QStringLiteral("none"));
    // Compares whole grade sets: saving without edits and reading back must equal a
    // default-constructed set, even though the raw text differs.
    EXPECT_EQ(mSettings->cullGradeSettings(), KVCullGradeSettings());
    EXPECT_EQ(mWarnings, 0);
}

TEST_F(KVPrefsViewCullTest, CullingDefaultsOpenFromTheSettings)
{
    // The clock text is derived from the seconds: 60 shows as 00:01:00, and 100 is one minute and
    // 40 seconds, so 00:01:40.
    const struct { const char* name; int visual; int seconds; bool recurse; bool mark; const char* clock; } cases[] = {
        {"defaults", 1, 60, true, true, "00:01:00"},
        {"stored", 4, 100, false, false, "00:01:40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first pass leaves the store empty and so tests the built-in defaults. It has to come
        // first, because the values stored by the second pass stay until TearDown.
        if (QLatin1String(c.name) == QLatin1String("stored")) {
            mSettings->setValue(kKVSettingCullVisualSimilarity, c.visual);
            mSettings->setValue(kKVSettingCullTimeBetweenPhotos, c.seconds);
            mSettings->setValue(kKVSettingCullRecurse, c.recurse);
            mSettings->setValue(kKVSettingCullDetectEyesClosedAndBlurryPhoto, c.mark);
        }
        // Created after the values are stored, since load() is what copies them into the widgets.
        KVPrefsViewCull page;
        ASSERT_EQ(page.load(), 0);
        KVPaneCullSetDefaults* defaults = page.setDefaultsPane();
        EXPECT_EQ(defaults->thresholds()->form().mSliderVisualSimilarity->value(), c.visual);
        EXPECT_EQ(defaults->thresholds()->form().mSliderTimeBetweenPhotos->value(), c.seconds);
        EXPECT_EQ(defaults->thresholds()->timeLabel()->text(), QLatin1String(c.clock));
        EXPECT_EQ(defaults->recurseCheckBox()->isChecked(), c.recurse);
        EXPECT_EQ(defaults->markEyesClosedAndBlurryCheckBox()->isChecked(), c.mark);
        EXPECT_EQ(defaults->recurseCheckBox()->text(), QStringLiteral("Include Subfolders"));
        EXPECT_EQ(defaults->markEyesClosedAndBlurryCheckBox()->text(), QStringLiteral("Mark Eyes Closed and Blurry"));
    }
}

TEST_F(KVPrefsViewCullTest, StoredLabelsMatchExactly)
{
    KVCullGradeSettings grades;
    // The combo looks a stored name up with case, so "Yellow" finds no entry and the row falls
    // back to None, while "purple" is found and shown as Purple. The collision check differs here,
    // as it ignores case.
    grades[KVCullGradeSettings::kEyesClosed].colorNameForLabel = QStringLiteral("Yellow");
    grades[KVCullGradeSettings::kBlurred].colorNameForLabel = QStringLiteral("purple");
    mSettings->setCullGradeSettings(grades);
    KVPaneCullSetMetaData pane;
    EXPECT_EQ(pane.rows().at(2).mComboBox->currentText(), QStringLiteral("None"));
    EXPECT_EQ(pane.rows().at(3).mComboBox->currentText(), QStringLiteral("Purple"));
}
