// The Develop tab view: its pane stack, the panes' initialisation, the host's module, and the
// target photo dropped whenever the tab is hidden.

#include "Common/App/Develop/KVViewDevelop.h"

#include "Common/App/Develop/AutoDevelop/KVAutoDevelopCtrlr.h"
#include "Common/App/Develop/AutoDevelop/KVPaneLAI.h"
#include "Common/App/Develop/Looks/KVPaneLooks.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVDatabase.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Presets/HXNDService.h"
#include "HXWidgets/HalvexPane.h"
#include "HXWidgets/HalvexPanes.h"
#include "HXWidgets/HalvexScrollArea.h"

#include "Support/KVDevelopTabTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Puts a develop controller into the global gKVCtrlr for the length of a test. Each view is a
// local of the test body, so it is gone before TearDown takes the controller away.
class KVViewDevelopTest : public ::testing::Test {
protected:
    void SetUp() override { gKVCtrlr.mAutoDevelopCtrlr = &mCtrlr; }
    void TearDown() override
    {
        // The global holds the bare address of a member, which dies with the fixture right after
        // this.
        gKVCtrlr.mAutoDevelopCtrlr = nullptr;
        // ActivateModuleWaitsForTheLink leaves this pointing at a link local to its body, which no
        // longer exists here.
        gKVCtrlr.mPluginAPI = nullptr;
    }

    KVAutoDevelopCtrlr mCtrlr;
};

} // namespace

TEST_F(KVViewDevelopTest, TwoFixedPanesInAScrollingStack)
{
    KVViewDevelop view;
    EXPECT_EQ(view.objectName(), "KVViewDevelop");
    EXPECT_EQ(view.scrollArea()->widget(), view.panes());
    EXPECT_FALSE(view.panes()->sizeLastPaneToBottom());
    // An assertion, since the loop below indexes both panes.
    ASSERT_EQ(view.panes()->panes().size(), 2);
    const struct {
        HalvexPaneControlsWidget* body;
        const char* header;
    } expected[] = {{view.autoDevelopPane(), "Auto Develop AI"}, {view.looksPane(), "Looks"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].header);
        HalvexPane* pane = view.panes()->panes()[i];
        EXPECT_EQ(pane->body(), expected[i].body);
        EXPECT_EQ(expected[i].body->headerName(), expected[i].header);
        EXPECT_FALSE(pane->isSelectable());
        EXPECT_FALSE(pane->isMoveable());
        EXPECT_TRUE(pane->isOverflowMenuVisible());
        EXPECT_TRUE(pane->isExpanded());
    }
}

// The first pane that fails stops the initialisation with its status: without the inference
// service the Auto Develop pane has no models to list. Without the presets service the tab
// starts, with no styles.
TEST_F(KVViewDevelopTest, InitializeStopsAtTheFirstFailingPane)
{
    {
        // This view is destroyed at the end of the block, before the services start, so the next
        // one initialises from scratch.
        KVViewDevelop view;
        HXLogCapture log;
        EXPECT_EQ(view.initialize(), kHXStatusServiceNotRunning);
    }
    const KVTest::DevelopTabServices services;
    ASSERT_EQ(services.status(), kHXStatusOK);
    {
        KVViewDevelop view;
        EXPECT_EQ(view.initialize(), kHXStatusOK);
    }
    // Only the presets service goes down; the inference service stays up, so the first pane still
    // gets its models.
    HXNDService::instance()->shutdown();
    KVViewDevelop view;
    HXLogCapture log;
    EXPECT_EQ(view.initialize(), kHXStatusOK);
}

// Before the link is connected the host is not asked to switch its module.
TEST_F(KVViewDevelopTest, ActivateModuleWaitsForTheLink)
{
    KVViewDevelop view;
    KVPluginAPI unconnected;
    // The cast gives both entries one type; a bare nullptr next to a KVPluginAPI* would not let
    // the list's type be deduced.
    for (KVPluginAPI* link : {static_cast<KVPluginAPI*>(nullptr), &unconnected}) {
        gKVCtrlr.mPluginAPI = link;
        EXPECT_EQ(view.activateModule(), kHXStatusOK);
    }
}

TEST_F(KVViewDevelopTest, HidingTheTabDropsTheTargetPhoto)
{
    auto database = HXRef<KVDatabase>::make();
    ASSERT_EQ(database->openDatabase(HXQtPath(KVTest::makeTempDir("db") + "/Kavora.db")), kHXStatusOK);
    // A null link is enough here: setting the target photo needs the database and a path, not a
    // host.
    mCtrlr.setPluginAPI(nullptr, database.get());
    const QString path = KVTest::makeTempDir("photos") + "/a.jpg";
    QFile(path).open(QIODevice::WriteOnly);
    KVTargetPhotoChangedMsg msg;
    msg.photo_id = "A";
    msg.photo_path = path;
    ASSERT_EQ(mCtrlr.setTargetPhoto(msg), kHXStatusOK);
    // Without a target at this point, the null check after hide() would prove nothing.
    ASSERT_NE(mCtrlr.currentPhoto(), nullptr);

    // Connected after setTargetPhoto, so the list holds only what showing and hiding announce.
    QStringList changes;
    QObject::connect(&mCtrlr, &KVAutoDevelopCtrlr::targetPhotoDidChange, [&](const QString& inId) { changes.append(inId); });
    KVViewDevelop view;
    view.show();
    EXPECT_NE(mCtrlr.currentPhoto(), nullptr);
    view.hide();
    EXPECT_EQ(mCtrlr.currentPhoto(), nullptr);
    // A list of one entry: hiding announces the drop exactly once, and showing announces nothing.
    EXPECT_EQ(changes, QStringList{QString()});
    database->closeDatabase();
}
