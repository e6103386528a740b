// The Cull tab view over the real cull controller and the stand-in host: its stack of the
// Culling and Faces panes, what initialize hands the Faces pane and the controller, and the
// faces asked for when the tab shows and dropped when it hides or the pane collapses.

#include "Common/App/Cull/KVCullJobFaces.h"
#include "Common/App/Cull/KVFacesModel.h"
#include "Common/App/Cull/KVFacesView.h"
#include "Common/App/Cull/KVPaneCulling.h"
#include "Common/App/Cull/KVPaneFaces.h"
#include "Common/App/Cull/KVViewCull.h"

#include "HXWidgets/HalvexPane.h"
#include "HXWidgets/HalvexPanes.h"

#include "Support/KVCullCtrlrTestSupport.h"

#include <gtest/gtest.h>

using namespace KVCullTest;

namespace {

class KVViewCullTest : public CullCtrlrFixture {
protected:
    void SetUp() override
    {
        CullCtrlrFixture::SetUp();
        if (!copyPhotos("Trip", kSinglePhotos))
            GTEST_SKIP() << "photographs absent from " << KVTest::imagesDir().toStdString();
        useScriptedDetector();
        const int baboonWidth = KVTest::testImage("baboon.jpg").width();
        DetectorScript::shared().faces.insert(baboonWidth, {face(baboonWidth, true)});
        connectLink();
        ASSERT_TRUE(mHost->setActiveSourceFolder(folder("Trip"), false));
        mBaboon = mHost->photoIdForPath("Trip/baboon.jpg");
        ASSERT_TRUE(mHost->setTargetPhoto(mBaboon, false));
    }
    void TearDown() override
    {
        mView.reset();
        CullCtrlrFixture::TearDown();
    }

    KVViewCull& makeView()
    {
        mView = std::make_unique<KVViewCull>();
        mView->resize(400, 700);
        return *mView;
    }
    const KVPaneFaces::Form& faces() const { return mView->paneFaces()->form(); }
    bool placeholderShown() const { return !faces().mNoFacesFound->isHidden() && faces().mTableView->isHidden(); }
    size_t shownFaces() const { return faces().mTableView->facesModel()->mFaces.size(); }
    // The questions for the host's own photo (a face job asks for its photo's record too).
    int targetPhotoQueries() const
    {
        int count = 0;
        for (const QJsonObject& command : mHost->receivedCommands()) {
            const QJsonObject desc = command.value("which_photos_desc").toObject();
            count += command.value("cmd").toString() == QLatin1String("get_looks")
                     && desc.value("which_photos").toInt() == KVWhichPhotosDesc::kTargetPhoto;
        }
        return count;
    }

    QString mBaboon;
    std::unique_ptr<KVViewCull> mView;
};

} // namespace

TEST_F(KVViewCullTest, StacksCullingThenFacesAndHandsTheFacesPaneItsSettings)
{
    KVSettings::sharedInstance()->setFaceColumnCount(2);
    KVViewCull& view = makeView();
    const QList<HalvexPane*> panes = view.panes()->findChildren<HalvexPane*>();
    ASSERT_EQ(panes.size(), 2);
    const struct {
        HalvexPaneControlsWidget* body;
        const char* header;
        bool overflowMenu;
    } expected[] = {{view.paneCulling(), "Culling", false}, {view.paneFaces(), "Faces", true}};
    for (const auto& pane : expected) {
        SCOPED_TRACE(pane.header);
        HalvexPane* frame = pane.body->pane();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(pane.body->headerName(), QString::fromLatin1(pane.header));
        EXPECT_TRUE(pane.body->isExpanded());
        EXPECT_FALSE(frame->isSelectable());
        EXPECT_FALSE(frame->isMoveable());
        EXPECT_EQ(frame->isOverflowMenuVisible(), pane.overflowMenu);
    }
    EXPECT_TRUE(view.panes()->sizeLastPaneToBottom());

    ASSERT_EQ(view.initialize(), kHXStatusOK);
    EXPECT_EQ(faces().mTableView->facesModel()->columnCount(), 2);
    EXPECT_TRUE(mCtrlr.mFacesPaneActive);
    // Nothing is asked for before the tab shows (the target photo is not known yet).
    EXPECT_TRUE(mCtrlr.mJobs.isEmpty());
}

TEST_F(KVViewCullTest, ShowingAsksForTheHostsPhotoOnlyOnceTheLinkIsThereAndHidingDropsTheFaces)
{
    KVViewCull& view = makeView();
    ASSERT_EQ(view.initialize(), kHXStatusOK);

    // Before the link: the tab is marked visible, nothing is asked for.
    mHost->clearTranscript();
    view.show();
    EXPECT_TRUE(mCtrlr.mCullViewVisible);
    EXPECT_EQ(targetPhotoQueries(), 0);
    EXPECT_TRUE(mCtrlr.mJobs.isEmpty());
    view.hide();
    EXPECT_FALSE(mCtrlr.mCullViewVisible);

    // With the link: each show asks the host for its photo and shows that photo's faces.
    ASSERT_EQ(mCtrlr.setPluginAPI(mLink.get()), kHXStatusOK);
    EXPECT_TRUE(mCtrlr.mJobs.isEmpty()) << "the hidden tab asks for nothing";
    mHost->clearTranscript();
    view.show();
    EXPECT_EQ(targetPhotoQueries(), 1);
    ASSERT_EQ(jobs<KVCullJobFaces>().size(), 1u);
    EXPECT_EQ(jobs<KVCullJobFaces>().front()->mPhotoID, mBaboon);
    ASSERT_TRUE(waitForJobsToEnd());
    EXPECT_EQ(shownFaces(), 1u);
    EXPECT_FALSE(placeholderShown());

    // Hidden: the faces go, and come back only with the next answer.
    view.hide();
    EXPECT_TRUE(placeholderShown());
    EXPECT_EQ(mSignals.faces.back().size(), 0u);
    view.show();
    EXPECT_TRUE(placeholderShown());
    ASSERT_TRUE(waitForJobsToEnd());
    EXPECT_EQ(shownFaces(), 1u);
    view.hide();
}

TEST_F(KVViewCullTest, ACollapsedFacesPaneRunsNoFaceJobUntilItIsExpanded)
{
    KVViewCull& view = makeView();
    KVPaneFaces* pane = view.paneFaces();
    pane->setExpanded(false);
    ASSERT_EQ(view.initialize(), kHXStatusOK);
    EXPECT_FALSE(mCtrlr.mFacesPaneActive);
    ASSERT_EQ(mCtrlr.setPluginAPI(mLink.get()), kHXStatusOK);
    view.show();
    EXPECT_EQ(mCtrlr.submitCullJobFaces(mBaboon), kHXStatusOK);
    EXPECT_TRUE(mCtrlr.mJobs.isEmpty());

    // Expanded: the target photo's faces.
    gKVCtrlr.mTargetPhotoID = mBaboon;
    pane->setExpanded(true);
    EXPECT_TRUE(mCtrlr.mFacesPaneActive);
    ASSERT_EQ(jobs<KVCullJobFaces>().size(), 1u);
    ASSERT_TRUE(waitForJobsToEnd());
    EXPECT_EQ(shownFaces(), 1u);

    // Collapsed: the table empties; expanded again without a target photo, nothing is asked.
    pane->setExpanded(false);
    EXPECT_FALSE(mCtrlr.mFacesPaneActive);
    EXPECT_EQ(shownFaces(), 0u);
    gKVCtrlr.mTargetPhotoID.clear();
    pane->setExpanded(true);
    EXPECT_TRUE(mCtrlr.mJobs.isEmpty());
    EXPECT_EQ(shownFaces(), 0u);
    view.hide();
}
