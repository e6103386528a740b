// The Culling pane over the real cull controller and the stand-in host: its counts, texts and
// enabled states as the controller starts, completes, fails and changes folder; the category
// buttons and what they make the host show; the Analyze question, the missing-folder warning
// and the thresholds handed to the analysis and shown back from it; the lines that tell of
// grades the host did not take, a stored analysis that cannot be read and a second stage the
// host starved, and a damaged stored group index.

#include "Common/App/Cull/KVCullJobAnalyze.h"
#include "Common/App/Cull/KVCullThresholds.h"
#include "Common/App/Cull/KVPaneCulling.h"
#include "Common/App/Preferences/KVPreferencesDlg.h"
#include "Common/App/Support/KVCullGradeSettings.h"

#include "HXCore/HXLog.h"

#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexCheckBox.h"
#include "HXWidgets/HalvexDialog.h"
#include "HXWidgets/HalvexGradientSteppedHSliderEditWidget.h"
#include "HXWidgets/HalvexHSliderEditWidget.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexStyleTheme.h"
#include "HXWidgets/HalvexToolButton.h"

#include "Support/KVCullAnalysisFixtures.h"
#include "Support/KVCullCtrlrTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSlider>

#include <gtest/gtest.h>

using namespace KVCullTest;

namespace {

class KVPaneCullingTest : public CullCtrlrFixture {
protected:
    void SetUp() override
    {
        CullCtrlrFixture::SetUp();
        // The C locale keeps expected texts independent of the machine's language and number
        // format.
        QLocale::setDefault(QLocale::c());
        QStringList trip = kPairedPhotos;
        trip << kSinglePhotos;
        // A skip here also returns from SetUp, so the test body does not run, but gtest still
        // calls TearDown, which must cope with a half-built fixture.
        if (!copyPhotos("Trip", trip) || !copyPhotos("Other", {"coffee.png"}))
            GTEST_SKIP() << "photographs absent from " << KVTest::imagesDir().toStdString();
        connectLink();
        // The host gets its folder before the controller gets the host, and the pane is
        // initialized last, with a controller that already has both.
        ASSERT_TRUE(mHost->setActiveSourceFolder(folder("Trip"), false));
        ASSERT_EQ(mCtrlr.setPluginAPI(mLink.get()), kHXStatusOK);
        ASSERT_EQ(mPane.initialize(), kHXStatusOK);
        HalvexMessageBox::setResponder([this](const HalvexMessageBox::Request& inRequest) {
            mBoxes.append(inRequest);
            return mAnswer;
        });
    }
    void TearDown() override
    {
        // Both responders are set through static calls and would outlive the test. One captures
        // this fixture, and the other, in the Analyze test, captures a local list.
        HalvexMessageBox::setResponder({});
        HalvexDialog::setResponder({});
        CullCtrlrFixture::TearDown();
    }

    const KVPaneCulling::Form& form() const { return mPane.form(); }
    QStringList categoryTexts() const
    {
        return {form().mBtnSelects->text(), form().mBtnDupes->text(), form().mBtnEyesClosed->text(),
                form().mBtnBlurryPhotos->text()};
    }
    QList<bool> categoryEnabled() const
    {
        return {form().mBtnSelects->isEnabled(), form().mBtnDupes->isEnabled(), form().mBtnEyesClosed->isEnabled(),
                form().mBtnBlurryPhotos->isEnabled()};
    }
    QList<bool> categoryChecked() const
    {
        return {form().mBtnSelects->isChecked(), form().mBtnDupes->isChecked(), form().mBtnEyesClosed->isChecked(),
                form().mBtnBlurryPhotos->isChecked()};
    }
    bool groupControls() const
    {
        return form().mBtnNext->isEnabled() && form().mBtnPrevious->isEnabled() && !form().mLabelGroupStats->isHidden();
    }
    // An analysis of Trip in memory: two groups, three singles of which one is blurry and one
    // has closed eyes.
    void installAnalysis()
    {
        HXRef<KVCullAnalysis> analysis = KVTest::analysisWithGroups(2, HXQtPath(folder("Trip")), 3);
        analysis->mBlurryPhotos = {"s1"};
        analysis->mEyesClosed = {"s2"};
        analysis->mVisualSimilarity = 3;
        analysis->mTimeBetweenPhotos = 3600;
        mCtrlr.mAnalysis = analysis;
    }
    // The commands the host got from index inFrom on, as "cmd" and the one value that matters.
    QStringList sentFrom(int inFrom) const
    {
        QStringList sent;
        for (const QJsonObject& command : mHost->receivedCommands().mid(inFrom)) {
            const QString cmd = command.value("cmd").toString();
            if (cmd == QLatin1String("set_view"))
                sent << cmd + " " + command.value("view_name").toString();
            else if (cmd == QLatin1String("select_photo"))
                sent << cmd + " " + command.value("select_method").toString();
            else if (cmd == QLatin1String("set_selected_photos"))
                sent << cmd + " " + command.value("photo_ids").toVariant().toStringList().join(",");
        }
        return sent;
    }
    int commandCount() const { return int(mHost->receivedCommands().size()); }
    // The top of each category button in the pane, once each is checked to show its whole text
    // inside the pane, in one row of four or two rows of two.
    QList<int> categoryRows() const
    {
        QList<int> rows;
        for (const HalvexButton* button :
             {form().mBtnSelects, form().mBtnDupes, form().mBtnEyesClosed, form().mBtnBlurryPhotos}) {
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_GE(button->width(), button->sizeHint().width());
            const QRect inPane(button->mapTo(&mPane, QPoint(0, 0)), button->size());
            EXPECT_LE(inPane.right(), mPane.width());
            rows.append(inPane.top());
        }
        EXPECT_EQ(rows[0], rows[1]);
        EXPECT_EQ(rows[2], rows[3]);
        return rows;
    }

    KVPaneCulling mPane;
    QList<HalvexMessageBox::Request> mBoxes;
    // The text of the button that the responder presses. Tests change it before the click that
    // brings up the box.
    HalvexMessageBox::Answer mAnswer = HalvexMessageBox::Answer::withText("Analyze");
};

} // namespace

TEST_F(KVPaneCullingTest, CountsAndEnabledStatesFollowTheController)
{
    // Before any analysis: the settings' thresholds, the folder, and nothing to pick or step.
    const KVCullThresholds::Form& thresholds = form().mWidgetThresholds->form();
    EXPECT_EQ(thresholds.mSliderVisualSimilarity->value(), 1);
    EXPECT_EQ(thresholds.mSliderTimeBetweenPhotos->value(), 60);
    EXPECT_TRUE(form().mCheckboxRecurse->isChecked());
    EXPECT_EQ(categoryEnabled(), QList<bool>({false, false, false, false}));
    EXPECT_EQ(categoryTexts(), QStringList({"Selects", "Dupes", "Eyes Closed", "Blurry Photos"}));
    EXPECT_FALSE(groupControls());

    // One row of a running story: the steps share a pane and a controller, and each starts from
    // the state the previous one left, so they cannot be reordered.
    struct Step {
        const char* name;
        std::function<void()> act;
        bool paneEnabled;
        QStringList texts;
        QList<bool> enabled;
        QList<bool> checked;
        bool groups;
        // A null string means that the folder label is not checked in this step.
        QString folderText;
        QString problem;   // the start of the problem line; empty: hidden
    };
    const QString trip = folder("Trip");
    // The first step only emits the start signal without submitting a job, so the pane stays
    // disabled until the second step reports completion. After the first counts the last button
    // reads "Blurry" and no longer "Blurry Photos", even for a source without an analysis.
    const Step steps[] = {
        {"the Analyze job starts", [this] { emit mCtrlr.cullAnalyzeStart(); }, false,
         {"Selects", "Dupes", "Eyes Closed", "Blurry Photos"}, {false, false, false, false}, {false, false, false, false},
         false, QString(), QString()},
        {"it completes for the user: dupes, its first group", [this] {
             installAnalysis();
             emit mCtrlr.cullAnalyzeComplete(true);
         }, true, {"1 Selects", "4 Dupes", "1 Eyes Closed", "1 Blurry"}, {true, true, true, true},
         {false, true, false, false}, true, trip, QString()},
        {"its grades did not all reach the host", [this] {
             // The same analysis stays installed and only its flag changes, so counts and buttons
             // must stay as they were while the problem line appears.
             mCtrlr.mAnalysis->mGradesWritten = false;
             emit mCtrlr.cullAnalysisDidChange(false);
         }, true, {"1 Selects", "4 Dupes", "1 Eyes Closed", "1 Blurry"}, {true, true, true, true},
         {false, true, false, false}, true, trip, "Some grades did not reach Lightroom Classic"},
        {"another folder without analysis", [this] { mCtrlr.setActiveSource(folderSource("Other")); }, true,
         {"Selects", "Dupes", "Eyes Closed", "Blurry"}, {false, false, false, false}, {false, false, false, false},
         false, folder("Other"), QString()},
        {"a collection", [this] { mCtrlr.setActiveSource(collectionSource()); }, true,
         {"Selects", "Dupes", "Eyes Closed", "Blurry"}, {false, false, false, false}, {false, false, false, false},
         false, "Not Valid", QString()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int from = commandCount();
        step.act();
        EXPECT_EQ(mPane.isEnabled(), step.paneEnabled);
        EXPECT_EQ(categoryTexts(), step.texts);
        EXPECT_EQ(categoryEnabled(), step.enabled);
        EXPECT_EQ(categoryChecked(), step.checked);
        EXPECT_EQ(groupControls(), step.groups);
        if (!step.folderText.isNull()) {
            EXPECT_EQ(form().mLabelAnalyzePath->text(), step.folderText);
        }
        EXPECT_EQ(form().mLabelProblem->isHidden(), step.problem.isEmpty());
        // startsWith accepts an empty string for any text, so for steps without a problem only the
        // check of the hidden state above says something.
        EXPECT_TRUE(form().mLabelProblem->text().startsWith(step.problem)) << form().mLabelProblem->text().toStdString();
        // The test on the name limits this to the completing step. The one after it has the same
        // groups and checked button, but its commands are counted from its own start.
        if (step.groups && step.checked[1] && QString::fromLatin1(step.name).startsWith(QStringLiteral("it completes"))) {
            // The thresholds it ran with, the first group selected in the survey view.
            EXPECT_EQ(form().mLabelGroupStats->text(), QStringLiteral("1 of 2"));
            EXPECT_EQ(thresholds.mSliderVisualSimilarity->value(), 3);
            EXPECT_EQ(form().mWidgetThresholds->timeLabel()->text(), QStringLiteral("01:00:00"));
            EXPECT_EQ(thresholds.mLabelTimeBetweenPhotosHelp->text(), QStringLiteral("Larger Stacks"));
            EXPECT_EQ(mCtrlr.mCategory, kKVCullCategoryDupes);
            // Other commands may come before the selection, but the survey view must be the last
            // one sent.
            EXPECT_TRUE(sentFrom(from).contains("set_selected_photos a0,b0"));
            EXPECT_EQ(sentFrom(from).back(), QStringLiteral("set_view survey"));
        }
    }
}

TEST_F(KVPaneCullingTest, WithoutGroupsOrTheSecondStageTheirControlsStayOff)
{
    // Switches off the detection of closed eyes and blur before the analysis is reported, so its
    // two buttons must stay disabled.
    KVSettings::sharedInstance()->setValue(kKVSettingCullDetectEyesClosedAndBlurryPhoto, false);
    mCtrlr.mAnalysis = KVTest::analysisWithGroups(0, HXQtPath(folder("Trip")), 2);
    emit mCtrlr.cullAnalyzeComplete(true);
    EXPECT_EQ(categoryTexts(), QStringList({"2 Selects", "0 Dupes", "0 Eyes Closed", "0 Blurry"}));
    // Dupes stays enabled with a count of 0, while the other two are off because of the setting.
    // Completion still makes Dupes the current category, even though there is no group to step
    // through.
    EXPECT_EQ(categoryEnabled(), QList<bool>({true, true, false, false}));
    EXPECT_EQ(mCtrlr.mCategory, kKVCullCategoryDupes);
    EXPECT_FALSE(groupControls());
}

TEST_F(KVPaneCullingTest, CategoryButtonsShowTheirPhotosInTheHost)
{
    installAnalysis();
    // The target photo is what the host must show alone once a category is unchecked, so it needs
    // an id that the host knows.
    gKVCtrlr.mTargetPhotoID = mHost->photoIdForPath("Trip/baboon.jpg");
    // Leaves Dupes checked with its first group current, which is the state that the first and
    // last rows of the click table build on.
    emit mCtrlr.cullAnalyzeComplete(true);
    int changes = 0;
    // The connection ends with this object. It is declared after changes and so destroyed before
    // it, which means the lambda cannot reach a counter that is gone.
    QObject context;
    QObject::connect(&mCtrlr, &KVCullCtrlr::cullCategoryChanged, &context, [&changes] { ++changes; });

    struct Click {
        const char* name;
        HalvexButton* button;
        KVCullCategory category;
        QList<bool> checked;
        QStringList sent;
    };
    // The clicks build on each other: the second Blurry row unchecks what the first one checked.
    // In the single categories the grid comes before the selection, while for Dupes the survey
    // view comes after it.
    const Click clicks[] = {
        {"Selects while Dupes is checked", form().mBtnSelects, kKVCullCategorySelects, {true, false, false, false},
         {"set_view grid", "set_selected_photos s0", "select_photo first"}},
        {"Blurry", form().mBtnBlurryPhotos, kKVCullCategoryBlurry, {false, false, false, true},
         {"set_view grid", "set_selected_photos s1", "select_photo first"}},
        {"Blurry again: unchecked, the target photo alone", form().mBtnBlurryPhotos, kKVCullCategoryNone,
         {false, false, false, false}, {"set_selected_photos " + gKVCtrlr.mTargetPhotoID}},
        {"Dupes: the current group in the survey view", form().mBtnDupes, kKVCullCategoryDupes,
         {false, true, false, false}, {"set_selected_photos a0,b0", "set_view survey"}},
    };
    int expectedChanges = 0;
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.name);
        const int from = commandCount();
        click.button->click();
        EXPECT_EQ(mCtrlr.mCategory, click.category);
        EXPECT_EQ(categoryChecked(), click.checked);
        EXPECT_EQ(sentFrom(from), click.sent);
        // Exactly one signal per click, including the one that clears the category; a second
        // signal could make the pane send its commands twice.
        EXPECT_EQ(changes, ++expectedChanges);
    }

    // The group steps follow the controller.
    form().mBtnNext->click();
    EXPECT_EQ(form().mLabelGroupStats->text(), QStringLiteral("2 of 2"));
    // Stepping wraps around: next from the second of two groups returns to the first, and previous
    // from the first goes to the last.
    form().mBtnNext->click();
    EXPECT_EQ(form().mLabelGroupStats->text(), QStringLiteral("1 of 2"));
    form().mBtnPrevious->click();
    EXPECT_EQ(form().mLabelGroupStats->text(), QStringLiteral("2 of 2"));

    // No photos in the category: the grid, and nothing selected.
    mCtrlr.mAnalysis->mEyesClosed.clear();
    int from = commandCount();
    form().mBtnEyesClosed->click();
    EXPECT_EQ(sentFrom(from), QStringList({"set_view grid", "select_photo none"}));

    // From the Cull menu: the category's button is checked and no other. The photo whose eyes
    // are no longer closed is a select again.
    from = commandCount();
    // Sets the category on the controller and emits its signal by hand, without a click, so the
    // pane has to update its buttons from the signal. s1 is still blurry and stays out of the
    // selects.
    mCtrlr.mCategory = kKVCullCategorySelects;
    emit mCtrlr.cullCategoryChanged(kKVCullCategorySelects);
    EXPECT_EQ(categoryChecked(), QList<bool>({true, false, false, false}));
    EXPECT_EQ(sentFrom(from), QStringList({"set_view grid", "set_selected_photos s0,s2", "select_photo first"}));
}

// Presses Analyze four times: cancelled, sent to the preferences, without a folder, and finally
// with a real job. mSignals.starts must stay at 0 through the first three.
TEST_F(KVPaneCullingTest, AnalyzeAsksFirstNeedsAFolderAndRunsWithTheShownThresholds)
{
    // Cancel with "don't show again" ticked: nothing runs, and the question is not asked again.
    mAnswer = HalvexMessageBox::Answer(QMessageBox::Cancel, true);
    form().mBtnAnalyze->click();
    // Fatal on purpose, since the lines below index the first box.
    ASSERT_EQ(mBoxes.size(), 1);
    EXPECT_EQ(mBoxes[0].title, gKVHostConfig.productDisplayName());
    EXPECT_TRUE(mBoxes[0].text.startsWith("Analyze Folder\n\nAnalysing a folder will find duplicate"));
    EXPECT_EQ(mBoxes[0].buttonTexts, QStringList({"Analyze", "Cancel", "Preferences"}));
    EXPECT_TRUE(mBoxes[0].hasDontShowAgain);
    EXPECT_EQ(mSignals.starts, 0);
    EXPECT_FALSE(KVSettings::sharedInstance()->value(kKVSettingShowWarnAnalyze).toBool());

    // Preferences opens the preferences dialog, and nothing runs either.
    KVSettings::sharedInstance()->setValue(kKVSettingShowWarnAnalyze, true);
    mAnswer = HalvexMessageBox::Answer::withText("Preferences");
    QList<QWidget*> preferences;
    // Records the parent of each preferences dialog and rejects any dialog at once, so that none
    // stays open waiting for input. The check below wants exactly one, owned by the main window.
    HalvexDialog::setResponder([&preferences](QDialog& ioDialog) {
        if (qobject_cast<KVPreferencesDlg*>(&ioDialog))
            preferences.append(ioDialog.parentWidget());
        ioDialog.reject();
    });
    form().mBtnAnalyze->click();
    EXPECT_EQ(preferences, QList<QWidget*>({gKVCtrlr.mMainWindow}));
    EXPECT_EQ(mSignals.starts, 0);
    // With the question off, the single box expected next can only be the warning about the
    // folder, and the last click starts the job directly.
    KVSettings::sharedInstance()->setValue(kKVSettingShowWarnAnalyze, false);

    // Without a folder: the warning, nothing else.
    mBoxes.clear();
    mCtrlr.setActiveSource(collectionSource());
    form().mBtnAnalyze->click();
    ASSERT_EQ(mBoxes.size(), 1);
    EXPECT_EQ(mBoxes[0].kind, HalvexMessageBox::Kind::Warning);
    EXPECT_EQ(mBoxes[0].text, QStringLiteral("The active source must be set in the folders pane."));
    EXPECT_EQ(mSignals.starts, 0);

    // With the folder: the shown thresholds go to the job, and the analysis shows them back.
    mCtrlr.setActiveSource(folderSource("Trip"));
    const KVCullThresholds::Form& thresholds = form().mWidgetThresholds->form();
    // The slider values and the recurse box are all moved away from their initial state, so the
    // job can only have them from the widgets.
    thresholds.mSliderVisualSimilarity->setValue(3);
    // The inner slider counts positions in timeSteps(), not seconds, so 3600 has to be turned into
    // its index. The widget's own value() gives seconds again.
    thresholds.mSliderTimeBetweenPhotos->slider()->setValue(int(KVCullThresholds::timeSteps().indexOf(3600)));
    form().mCheckboxRecurse->setChecked(false);
    form().mBtnAnalyze->click();
    EXPECT_EQ(mSignals.starts, 1);
    // The pane is disabled as soon as the job starts and enabled again when it ends, which is what
    // the wait below relies on.
    EXPECT_FALSE(mPane.isEnabled());
    const std::vector<KVCullJobAnalyze*> submitted = jobs<KVCullJobAnalyze>();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0]->mParams.visualSimilarity, 3);
    EXPECT_EQ(submitted[0]->mParams.timeBetweenPhotos, 3600);
    EXPECT_FALSE(submitted[0]->mRecurse);
    // A real analysis of the photographs runs here, so the limit is a generous 60000 ms. The
    // analysis is asserted afterwards because its count is read further down.
    ASSERT_TRUE(KVLinkTest::waitUntil([this] { return mPane.isEnabled(); }, 60000));
    ASSERT_TRUE(mCtrlr.mAnalysis);

    // Shown again from the stored analysis after a trip to another folder.
    thresholds.mSliderVisualSimilarity->setValue(0);
    // The similarity slider and the recurse box now disagree with the stored analysis, so the 3
    // and the unchecked box expected below must come from it and not from what was left in the
    // widgets.
    form().mCheckboxRecurse->setChecked(true);
    mCtrlr.setActiveSource(folderSource("Other"));
    mCtrlr.setActiveSource(folderSource("Trip"));
    EXPECT_EQ(thresholds.mSliderVisualSimilarity->value(), 3);
    EXPECT_EQ(thresholds.mLabelVisualSimilarityHelp->text(), QStringLiteral("Smaller Stacks"));
    EXPECT_EQ(thresholds.mSliderTimeBetweenPhotos->value(), 3600);
    EXPECT_EQ(form().mWidgetThresholds->timeLabel()->text(), QStringLiteral("01:00:00"));
    EXPECT_FALSE(form().mCheckboxRecurse->isChecked());
    // The number of dupes depends on what the job found in the photographs, so it is taken from
    // the analysis instead of being written out.
    EXPECT_EQ(form().mBtnDupes->text(), QStringLiteral("%1 Dupes").arg(mCtrlr.mAnalysis->mDupesCount));
    // Waits for the remaining jobs before the fixture and its controller are torn down.
    ASSERT_TRUE(waitForJobsToEnd());
}

// In each state the counts show in (no analysis; an analysis whose second stage runs; a stored
// analysis with the second stage off), reached as a user reaches them, the four buttons either
// wrap to two rows or each text fits its button: at the window's 400 pixels and every width
// around it, with the kit's style sheet the buttons are drawn with.
TEST_F(KVPaneCullingTest, CategoryTextsFitInEveryStateAroundTheWindowsWidth)
{
    mPane.setStyleSheet(HalvexStyleTheme::instance()->styleSheet());
    mPane.show();
    KVSettings* settings = KVSettings::sharedInstance();
    auto noAnalysis = [this] {
        mCtrlr.mAnalysis = HXRef<KVCullAnalysis>();
        emit mCtrlr.cullAnalyzeComplete(false);
    };
    auto completed = [this] {
        mCtrlr.mAnalysis = KVTest::analysisWithGroups(3, HXQtPath(folder("Trip")), 12);
        emit mCtrlr.cullAnalyzeComplete(false);
    };
    auto secondStageReports = [this] {
        for (int s = 0; s < 4; ++s)
            mCtrlr.mAnalysis->mBlurryPhotos.insert(QStringLiteral("s%1").arg(s));
        mCtrlr.mAnalysis->mEyesClosed.insert(QStringLiteral("s5"));
        emit mCtrlr.cullAnalysisDidChange(false);
    };
    const struct {
        const char* name;
        bool secondStage;
        std::vector<std::function<void()>> steps;   // each one checked
    } states[] = {
        {"no analysis", true, {noAnalysis}},
        {"the second stage starts, then reports", true, {noAnalysis, completed, secondStageReports}},
        {"a stored analysis, the second stage off", false, {noAnalysis, completed}},
    };
    for (int width = 340; width <= 440; width += 2) {
        SCOPED_TRACE(width);
        for (const auto& state : states) {
            SCOPED_TRACE(state.name);
            settings->setValue(kKVSettingCullDetectEyesClosedAndBlurryPhoto, state.secondStage);
            mPane.resize(width, 300);
            QApplication::processEvents();
            for (size_t i = 0; i < state.steps.size(); ++i) {
                SCOPED_TRACE(i);
                state.steps[i]();
                QApplication::processEvents();
                categoryRows();
            }
        }
    }
    settings->setValue(kKVSettingCullDetectEyesClosedAndBlurryPhoto, true);
    mPane.hide();
}

TEST_F(KVPaneCullingTest, CountsAreNeverCutOffAtTheTabsWidth)
{
    // Long counts do not fit one row of the tab's 400 pixels: Eyes Closed and Blurry move to a
    // row of their own, and back when the pane is wide enough again.
    const struct {
        const char* name;
        int width;
        int groups;
        int singles;
        bool oneRow;
    } cases[] = {
        {"short counts, wide pane", 700, 1, 2, true},
        {"hundreds of photos at 400 pixels", 400, 150, 400, false},
        {"and wide again", 700, 150, 400, true},
        {"short counts, narrow pane", 300, 1, 2, false},
    };
    mPane.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HXRef<KVCullAnalysis> analysis = KVTest::analysisWithGroups(c.groups, HXQtPath(folder("Trip")), c.singles);
        for (int s = 0; s < c.singles / 2; ++s) {
            analysis->mBlurryPhotos.insert(QStringLiteral("s%1").arg(s));
            analysis->mEyesClosed.insert(QStringLiteral("s%1").arg(s + 1));
        }
        mCtrlr.mAnalysis = analysis;
        emit mCtrlr.cullAnalyzeComplete(false);
        mPane.resize(c.width, 300);
        QApplication::processEvents();
        const QList<int> rows = categoryRows();
        EXPECT_EQ(rows[0] == rows[2], c.oneRow);
    }
    mPane.hide();
}

namespace {

// How many entries of the log hold inText.
int logLines(const HXLogCapture& inLog, const QString& inText)
{
    int count = 0;
    for (const HXLogEntry& entry : inLog.entries())
        count += entry.text.contains(inText) ? 1 : 0;
    return count;
}

} // namespace

TEST_F(KVPaneCullingTest, GradesTheHostDidNotTakeKeepTheAnalysisAndTheNextAnalyzeSendsThem)
{
    KVSettings::sharedInstance()->setValue(kKVSettingCullDetectEyesClosedAndBlurryPhoto, false);
    // The user's own marks, which Kavora's records keep while it cannot tell what the host took.
    markEveryPhoto("Trip");
    const int photoCount = folderPhotos("Trip")->count();

    // The reply to the grades is lost: Kavora cannot tell that the host took them.
    mHost->setFault("apply_values", fakelr::Fault::invalid().once());
    form().mBtnAnalyze->click();
    ASSERT_TRUE(waitForAnalyzeToEnd(mPane));
    ASSERT_TRUE(mCtrlr.mAnalysis) << "the groups were found; only the grades did not arrive";
    EXPECT_FALSE(mCtrlr.mAnalysis->mGradesWritten);
    EXPECT_EQ(form().mBtnDupes->text(), QStringLiteral("4 Dupes"));
    EXPECT_EQ(form().mLabelGroupStats->text(), QStringLiteral("1 of 2"));
    EXPECT_FALSE(form().mLabelProblem->isHidden());
    EXPECT_EQ(form().mLabelProblem->text(),
              QStringLiteral("Some grades did not reach Lightroom Classic: press Analyze to send them again."));
    HXRef<KVCullAnalysis> stored = storedAnalysis("Trip");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mGroups.size(), 2);
    EXPECT_FALSE(stored->mGradesWritten);
    // Kavora's records keep what it last knew the host to hold, so that nothing counts as sent.
    const KVPhotoInfo* baboon = mCtrlr.mAnalysis->mPhotos->photoInfo(mHost->photoIdForPath("Trip/baboon.jpg"));
    ASSERT_TRUE(baboon);
    EXPECT_EQ(baboon->color_label, QStringLiteral("purple"));

    // Back from another folder, the line comes back with the stored analysis.
    mCtrlr.setActiveSource(folderSource("Other"));
    EXPECT_TRUE(form().mLabelProblem->isHidden());
    mCtrlr.setActiveSource(folderSource("Trip"));
    EXPECT_TRUE(form().mLabelProblem->text().startsWith("Some grades did not reach Lightroom Classic"));

    // The next Analyze sends every grade again; they land and the line goes.
    const int from = commandCount();
    form().mBtnAnalyze->click();
    ASSERT_TRUE(waitForAnalyzeToEnd(mPane));
    int sent = 0;
    for (const QJsonObject& command : mHost->receivedCommands().mid(from)) {
        if (command.value("cmd").toString() == QLatin1String("apply_values"))
            sent += int(command.value("photos").toArray().size());
    }
    EXPECT_EQ(sent, photoCount);
    const KVCullGradeSettings grades;
    EXPECT_EQ(hostPhoto("Trip/baboon.jpg").value("rating").toInt(), grades[KVCullGradeSettings::kSelect].rating);
    EXPECT_EQ(hostPhoto("Trip/basketball1.png").value("rating").toInt(), grades[KVCullGradeSettings::kDupes].rating);
    EXPECT_EQ(hostPhoto("Trip/basketball1.png").value("pick_status").toInt(), grades[KVCullGradeSettings::kDupes].pickStatus);
    EXPECT_TRUE(form().mLabelProblem->isHidden());
    ASSERT_TRUE(storedAnalysis("Trip"));
    EXPECT_TRUE(storedAnalysis("Trip")->mGradesWritten);
}

TEST_F(KVPaneCullingTest, AStoredAnalysisThatCannotBeReadSaysSoUntilTheNextOneReplacesIt)
{
    KVSettings::sharedInstance()->setValue(kKVSettingCullDetectEyesClosedAndBlurryPhoto, false);
    // A store of the test's own, which it closes, damages and opens again.
    const HXQtPath storeFolder(KVTest::makeTempDir(QStringLiteral("damaged")) + QStringLiteral("/Kavora.db"));
    auto store = HXRef<KVDatabase>::make();
    ASSERT_EQ(store->openDatabase(storeFolder), kHXStatusOK);
    gKVCtrlr.mDatabase = store.get();
    const QString key = KVDatabase::cullAnalysisKey(folder("Trip"));
    const QString damagedText =
        QStringLiteral("The stored analysis of this folder could not be read: press Analyze to make a new one.");

    const struct {
        const char* name;
        std::function<void()> damage;
    } damages[] = {
        {"a record that is not JSON", [&] { ASSERT_EQ(store->writeBytes(key.toUtf8(), "{\"analyze_path\": \"/Tr"), kHXStatusOK); }},
        {"a damaged block of the store", [&] {
             // Opened again, the store moves its log into a table file, of which one byte of
             // the records' block is then changed (a change the block's own decoding may not
             // notice: only its checksum does).
             store->closeDatabase();
             ASSERT_EQ(store->openDatabase(storeFolder), kHXStatusOK);
             store->closeDatabase();
             const QStringList tables = QDir(storeFolder.path()).entryList({"*.ldb"}, QDir::Files);
             ASSERT_FALSE(tables.isEmpty());
             for (const QString& name : tables) {
                 QFile table(QDir(storeFolder.path()).filePath(name));
                 ASSERT_TRUE(table.open(QIODevice::ReadWrite));
                 QByteArray bytes = table.readAll();
                 const int at = int(bytes.indexOf("Solitary"));
                 ASSERT_GT(at, 0) << "the file name is in the block as text";
                 bytes[at] = 'Z';
                 table.seek(0);
                 table.write(bytes);
             }
             ASSERT_EQ(store->openDatabase(storeFolder), kHXStatusOK);
         }},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        // A sound analysis of Trip is stored, then damaged while another folder shows.
        mCtrlr.setActiveSource(folderSource("Other"));
        HXRef<KVCullAnalysis> sound = KVTest::analysisWithGroups(2, HXQtPath(folder("Trip")), 1);
        sound->mPhotos->photoInfo("s0")->path = HXQtPath(folder("Trip/Solitary.jpg"));
        ASSERT_EQ(store->writeCullAnalysis(sound.get()), kHXStatusOK);
        d.damage();
        HXLogCapture log;
        for (int visit = 0; visit < 2; ++visit) {
            SCOPED_TRACE(visit);
            mCtrlr.setActiveSource(folderSource("Trip"));
            EXPECT_FALSE(mCtrlr.mAnalysis);
            EXPECT_EQ(categoryTexts(), QStringList({"Selects", "Dupes", "Eyes Closed", "Blurry"}));
            EXPECT_FALSE(form().mLabelProblem->isHidden());
            EXPECT_EQ(form().mLabelProblem->text(), damagedText);
            mCtrlr.setActiveSource(folderSource("Other"));
            EXPECT_TRUE(form().mLabelProblem->isHidden());
        }
        EXPECT_EQ(logLines(log, "could not be read"), 1) << "told once, not at every visit";

        // Analyze makes a new one, which replaces the record and is read back.
        mCtrlr.setActiveSource(folderSource("Trip"));
        form().mBtnAnalyze->click();
        ASSERT_TRUE(waitForAnalyzeToEnd(mPane));
        EXPECT_TRUE(form().mLabelProblem->isHidden());
        mCtrlr.setActiveSource(folderSource("Other"));
        mCtrlr.setActiveSource(folderSource("Trip"));
        ASSERT_TRUE(mCtrlr.mAnalysis);
        EXPECT_EQ(mCtrlr.mAnalysis->mDupesCount, 4);
        EXPECT_TRUE(form().mLabelProblem->isHidden());
    }
    mCtrlr.setActiveSource(folderSource("Other"));
    gKVCtrlr.mDatabase = mDatabase.get();
}

TEST_F(KVPaneCullingTest, ASecondStageTheHostSendsNoPhotosToSaysHowManyItLeft)
{
    // Every photo of Trip needs an export (none embeds a preview of 1200 pixels), which the
    // host never completes.
    mLink->setCompletionTimeoutMs(1500);
    mHost->setFault("export_photos", fakelr::Fault::stalled());
    HXLogCapture log;
    form().mBtnAnalyze->click();
    ASSERT_TRUE(waitForAnalyzeToEnd(mPane));
    ASSERT_TRUE(mCtrlr.mAnalysis);
    EXPECT_GT(log.countStatus(kHXStatusTimeout), 0);
    EXPECT_FALSE(form().mLabelProblem->isHidden());
    EXPECT_EQ(form().mLabelProblem->text(),
              QStringLiteral("Finding blurry photos and closed eyes stopped: Lightroom Classic did not send the photos "
                             "in time. 7 photos not analysed, so the Eyes Closed and Blurry counts are incomplete."));
    EXPECT_EQ(categoryTexts(), QStringList({"3 Selects", "4 Dupes", "0 Eyes Closed", "0 Blurry"}));
    mHost->clearFaults();

    // The next visit of the folder runs the stage again; this time it goes through.
    mCtrlr.setActiveSource(folderSource("Other"));
    mCtrlr.setActiveSource(folderSource("Trip"));
    ASSERT_TRUE(waitForJobsToEnd());
    EXPECT_TRUE(form().mLabelProblem->isHidden());
}

TEST_F(KVPaneCullingTest, AStoredGroupIndexOutsideTheGroupsShowsTheFirstGroup)
{
    KVSettings::sharedInstance()->setValue(kKVSettingCullDetectEyesClosedAndBlurryPhoto, false);
    for (const int index : {-2, -1, 2, 9}) {
        SCOPED_TRACE(index);
        mCtrlr.setActiveSource(folderSource("Other"));
        HXRef<KVCullAnalysis> analysis = KVTest::analysisWithGroups(2, HXQtPath(folder("Trip")));
        QJsonDocument json;
        ASSERT_EQ(analysis->toJson(json), kHXStatusOK);
        QJsonObject root = json.object();
        root.insert("group_index", index);
        ASSERT_EQ(mDatabase->writeJson(KVDatabase::cullAnalysisKey(folder("Trip")), QJsonDocument(root)), kHXStatusOK);
        mCtrlr.setActiveSource(folderSource("Trip"));
        const int from = commandCount();
        mCtrlr.mCategory = kKVCullCategoryDupes;
        emit mCtrlr.cullCategoryChanged(kKVCullCategoryDupes);
        EXPECT_EQ(form().mLabelGroupStats->text(), QStringLiteral("1 of 2"));
        EXPECT_TRUE(sentFrom(from).contains("set_selected_photos a0,b0"));
        mCtrlr.nextGroup();
        EXPECT_EQ(form().mLabelGroupStats->text(), QStringLiteral("2 of 2"));
    }
}
