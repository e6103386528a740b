// The Cull tab end to end: the real start-up beside the stand-in host in process, the host in
// its library module on a folder of photographs, and the Cull tab driven as a user would; the
// assertions read the host's state.

#include "Common/App/Cull/KVCullCtrlr.h"
#include "Common/App/Cull/KVFacesModel.h"
#include "Common/App/Cull/KVFacesView.h"
#include "Common/App/Cull/KVFindSimilarResultsGroup.h"
#include "Common/App/Cull/KVPaneCulling.h"
#include "Common/App/Cull/KVPaneFaces.h"
#include "Common/App/Cull/KVViewCull.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/MainWindow/KVMenuView.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVConstants.h"
#include "Common/App/Support/KVCullGradeSettings.h"

#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexTabbedWidget.h"
#include "HXWidgets/HalvexToolButton.h"

#include "FakeLightroom.h"
#include "Support/KVLinkTestSupport.h"
#include "Support/KVBesideHostTestSupport.h"
#include "Support/KVTestImages.h"
#include "Support/KVTestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 120000;

// Two pairs of near-identical frames and two unlike photos, the astronaut (one face) first.
const QStringList kPhotos = {"astronaut.png",   "basketball1.png", "basketball2.png",
                             "rubberwhale1.png", "rubberwhale2.png", "fruits.jpg"};

class KVCtrlrCullTest : public KVTest::BesideHostFixture {
protected:
    void SetUp() override
    {
        BesideHostFixture::SetUp();
        mOptions.startSourceFolder = QStringLiteral("Trip");
        const QDir images(KVTest::imagesDir());
        QDir(mOptions.catalogDir).mkpath(QStringLiteral("Trip"));
        for (const QString& name : kPhotos) {
            if (!QFile::copy(images.filePath(name), QDir(mOptions.catalogDir).filePath("Trip/" + name)))
                GTEST_SKIP() << "photographs absent from " << KVTest::imagesDir().toStdString()
                             << "; run scripts/fetch-test-images.sh (or set KV_TEST_IMAGES)";
        }
    }

    KVViewCull* view() const
    {
        return qobject_cast<KVViewCull*>(mainWindow()->tabbedWidget()->tabWidget(kKVTabCull));
    }
    const KVPaneCulling::Form& culling() const { return view()->paneCulling()->form(); }
    const KVPaneFaces::Form& faces() const { return view()->paneFaces()->form(); }
    QString id(const QString& inName) const { return mHost->photoIdForPath("Trip/" + inName); }
    QStringList hostSelection() const
    {
        return mHost->state().value("selected_photo_ids").toVariant().toStringList();
    }
    // Waits until the analysis and its blurry and closed-eyes stage have ended.
    bool waitForTheAnalysis() const
    {
        KVCullCtrlr* cull = gKVCtrlr.mCullCtrlr;
        return KVLinkTest::waitUntil([&] { return cull->mAnalysis && cull->mJobs.isEmpty() && view()->paneCulling()->isEnabled(); },
                                     kWaitMs);
    }
};

} // namespace

TEST_F(KVCtrlrCullTest, TheCullTabAnalysesTheHostsFolderStepsItsGroupsAndShowsFaces)
{
    startBesideHost(QStringLiteral("library"), kWaitMs);
    KVCullCtrlr* cull = gKVCtrlr.mCullCtrlr;
    ASSERT_TRUE(mainWindow()->tabbedWidget()->isTabSelected(kKVTabCull));
    const QString trip = QDir(mOptions.catalogDir).filePath("Trip");
    EXPECT_EQ(cull->mActivePath, HXQtPath(trip));
    EXPECT_EQ(culling().mLabelAnalyzePath->text(), trip);

    // The host's photo (the astronaut, first of the folder) shows its face.
    ASSERT_TRUE(KVLinkTest::waitUntil([&] { return !faces().mTableView->facesModel()->mFaces.empty(); }, kWaitMs));
    EXPECT_TRUE(faces().mNoFacesFound->isHidden());

    // Analyze: the question is answered, the folder analysed, the grades sent.
    const int boxesBefore = int(mStartup.mBoxes.size());
    culling().mBtnAnalyze->click();
    ASSERT_EQ(int(mStartup.mBoxes.size()), boxesBefore + 1);
    EXPECT_TRUE(mStartup.mBoxes.last().text.startsWith("Analyze Folder"));
    ASSERT_TRUE(waitForTheAnalysis());
    const KVCullAnalysis& analysis = *cull->mAnalysis;
    ASSERT_EQ(analysis.mGroups.size(), 2);
    EXPECT_EQ(culling().mBtnDupes->text(), QStringLiteral("4 Dupes"));
    EXPECT_EQ(culling().mBtnSelects->text(), QStringLiteral("%1 Selects").arg(analysis.selects().size()));
    EXPECT_EQ(culling().mBtnBlurryPhotos->text(), QStringLiteral("%1 Blurry").arg(analysis.mBlurryPhotos.size()));
    EXPECT_EQ(culling().mBtnEyesClosed->text(), QStringLiteral("%1 Eyes Closed").arg(analysis.mEyesClosed.size()));

    // Every photo carries its grade in the host: blurred over eyes closed over dupes over select.
    const KVCullGradeSettings grades;
    QSet<QString> grouped;
    for (const KVFindSimilarResultsGroup* group : analysis.mGroups)
        grouped.unite(QSet<QString>(group->ids.cbegin(), group->ids.cend()));
    for (const QString& name : kPhotos) {
        SCOPED_TRACE(name.toStdString());
        const QString photo = id(name);
        int grade = grouped.contains(photo) ? KVCullGradeSettings::kDupes : KVCullGradeSettings::kSelect;
        if (analysis.mBlurryPhotos.count(photo))
            grade = KVCullGradeSettings::kBlurred;
        else if (analysis.mEyesClosed.count(photo))
            grade = KVCullGradeSettings::kEyesClosed;
        const QJsonObject state = mHost->photoState(photo);
        EXPECT_EQ(state.value("rating").toInt(), grades[grade].rating);
        EXPECT_EQ(state.value("pick_status").toInt(), grades[grade].pickStatus);
        EXPECT_EQ(state.value("color_label").toString(), grades[grade].colorNameForLabel);
    }
    EXPECT_TRUE(grouped.contains(id("basketball1.png")) && grouped.contains(id("rubberwhale2.png")));

    // The Dupes category: the first group selected in the host's survey view.
    EXPECT_EQ(cull->mCategory, kKVCullCategoryDupes);
    EXPECT_TRUE(culling().mBtnDupes->isChecked());
    EXPECT_EQ(culling().mLabelGroupStats->text(), QStringLiteral("1 of 2"));
    EXPECT_EQ(hostSelection(), analysis.mGroups.at(0)->ids);
    EXPECT_EQ(mHost->state().value("secondary_view_name").toString(), QStringLiteral("survey"));

    // The Cull menu's Next Duplicate Group and the pane's Previous button step through them.
    QMenu* menu = mainWindow()->menuView()->menus().value(kKVMenuCull);
    emit menu->aboutToShow();
    QAction* next = mainWindow()->menuView()->action(kKVActionNextGroup);
    ASSERT_TRUE(next->isEnabled());
    next->trigger();
    EXPECT_EQ(culling().mLabelGroupStats->text(), QStringLiteral("2 of 2"));
    EXPECT_EQ(hostSelection(), analysis.mGroups.at(1)->ids);
    culling().mBtnPrevious->click();
    EXPECT_EQ(culling().mLabelGroupStats->text(), QStringLiteral("1 of 2"));
    EXPECT_EQ(hostSelection(), analysis.mGroups.at(0)->ids);

    // The Selects category: the photos in no group, not blurry, eyes open, in the grid.
    culling().mBtnSelects->click();
    EXPECT_EQ(cull->mCategory, kKVCullCategorySelects);
    const std::vector<QString> selects = analysis.selects();
    EXPECT_EQ(hostSelection(), QStringList(selects.cbegin(), selects.cend()));
    EXPECT_EQ(mHost->state().value("secondary_view_name").toString(), QStringLiteral("grid"));

    // What was found is in the database beside the catalog, and comes back with the folder.
    ASSERT_TRUE(mHost->setActiveSourceFolder(mOptions.catalogDir, true));
    ASSERT_TRUE(KVLinkTest::waitUntil([&] { return !cull->mAnalysis; }, kWaitMs));
    EXPECT_EQ(culling().mBtnDupes->text(), QStringLiteral("Dupes"));
    ASSERT_TRUE(mHost->setActiveSourceFolder(trip, true));
    ASSERT_TRUE(KVLinkTest::waitUntil([&] { return cull->mAnalysis != nullptr; }, kWaitMs));
    EXPECT_EQ(culling().mBtnDupes->text(), QStringLiteral("4 Dupes"));
    ASSERT_TRUE(waitForTheAnalysis());
}
