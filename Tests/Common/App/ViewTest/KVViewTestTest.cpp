// The Test tab: its form, and each button against the in-process stand-in host.

#include "Common/App/ViewTest/KVViewTest.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Sandbox/KVRhiDlg.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Explore/HXExploreService.h"
#include "HXQtCore/Explore/HXExploreBaseItem.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"
#include "VOVirovuzu/HXImageFormat.h"
#include "HXToolbox/HXCrashReport.h"
#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexProgressMgr.h"
#include "HXWidgets/HalvexSubPane.h"

#include "FakeLightroom.h"
#include "Support/KVLinkTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using KVLinkTest::kWaitMs;

namespace {

// Searches the whole widget tree below the view and gives null when no button has that object
// name. Most tests here click the result unchecked, so a renamed button crashes them;
// FormHoldsThreeSectionsOfButtons is where a missing name is reported by name.
HalvexButton* button(const KVViewTest& inView, const char* inName)
{
    return inView.findChild<HalvexButton*>(QLatin1String(inName));
}

class KVViewTestTest : public KVLinkTest::LinkFixture {
protected:
    void SetUp() override
    {
        KVLinkTest::LinkFixture::SetUp();
        // A box is answered with Ok at once instead of being shown, so a click cannot hang on it.
        // The request is kept, which lets a test prove that no box was asked for.
        HalvexMessageBox::setResponder([this](const HalvexMessageBox::Request& inRequest) {
            mBoxes.append(inRequest);
            return HalvexMessageBox::Answer(HalvexMessageBox::Ok);
        });
    }
    void TearDown() override
    {
        // The responder captures this fixture, so it has to go before the fixture is destroyed.
        HalvexMessageBox::setResponder({});
        // The test body's locals are already destroyed here, and gKVCtrlr may still point at one
        // of them, such as the unconnected link or the main window. Being global, it would carry
        // those pointers into the next test.
        gKVCtrlr.mPluginAPI = nullptr;
        gKVCtrlr.mMainWindow = nullptr;
        gKVCtrlr.mTargetPhotoID.clear();
        KVLinkTest::LinkFixture::TearDown();
    }
    // A view whose link is the connected one, as the main window initialises it.
    void connectView()
    {
        // The order counts: the link must be connected before its pointer is handed to gKVCtrlr,
        // and gKVCtrlr must hold it before initialize(), which is when the view picks it up. A
        // failed ASSERT here leaves just this helper, not the calling test.
        connectLink();
        gKVCtrlr.mPluginAPI = mLink.get();
        ASSERT_EQ(mView.initialize(), kHXStatusOK);
        ASSERT_EQ(mView.pluginAPI(), mLink.get());
    }
    // The command lines from inFrom on, once the host has read inCount of them.
    QList<QByteArray> commandLines(int inFrom, int inCount)
    {
        // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
        // value. After a time-out the lines read so far are still returned, so the caller has to
        // check the size itself.
        EXPECT_TRUE(KVLinkTest::waitUntil([&] { return lineCount() - inFrom >= inCount; }));
        return linesFrom(inFrom);
    }

    // Built before SetUp() and without a link until initialize() is called, which is why the form
    // test can inspect it without connecting.
    KVViewTest mView;
    QList<HalvexMessageBox::Request> mBoxes;
};

} // namespace

// Pins the object names, captions and nesting that the other tests depend on. Captions are
// compared character by character, so a changed label in the form needs the same change in the
// table.
TEST_F(KVViewTestTest, FormHoldsThreeSectionsOfButtons)
{
    EXPECT_EQ(mView.objectName(), QStringLiteral("KVViewTest"));
    EXPECT_EQ(mView.windowTitle(), QStringLiteral("Form"));
    struct Section {
        const char* object;
        const char* title;
    };
    for (const Section& s : {Section{"mPane", "Lightroom"}, Section{"mPane_2", "Render"}, Section{"mPane_21", "Debug"}}) {
        auto* pane = mView.findChild<HalvexSubPane*>(QLatin1String(s.object));
        ASSERT_TRUE(pane) << s.object;
        EXPECT_EQ(pane->headerTitle(), QLatin1String(s.title));
    }
    struct Button {
        const char* object;
        const char* text;
        const char* row;   // empty: on its own line in the section
        const char* section;
    };
    const Button buttons[] = {
        {"mBtnExportLumivaneDataSequential", "Eport Lumivane Data Sequential", "", "mPane"},
        {"mBtnExportLumivaneDataRandom", "Export Lumivane Data Random", "", "mPane"},
        {"mBtnSelectFirst", "First", "widget_3", "mPane"},
        {"mBtnSelectAll", "All", "widget_3", "mPane"},
        {"mBtnSelectNone", "None", "widget_3", "mPane"},
        {"mBtnSelectNext", "Next", "widget_3", "mPane"},
        {"mBtnSelectPrevious", "Previous", "widget_3", "mPane"},
        {"mBtnDumpSettings", "Dump Settings", "widget", "mPane"},
        {"mBtnGetLook", "Get Look", "widget", "mPane"},
        {"mBtnSetLook", "Set Look", "widget", "mPane"},
        {"mBtnRhiTest", "Rhi Test", "widget", "mPane"},
        {"mBtnStackRender", "Stack Render", "widget_4", "mPane_2"},
        {"mBtnTestCrash", "Crash", "widget_41", "mPane_21"},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.object);
        HalvexButton* found = button(mView, b.object);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->text(), QLatin1String(b.text));
        // Not checked for null: the loop above has already asserted the three panes that the table
        // names.
        auto* pane = mView.findChild<HalvexSubPane*>(QLatin1String(b.section));
        EXPECT_TRUE(pane->isAncestorOf(found));
        // A button in a row has the row widget as its direct parent, as mBtnSelectFirst has
        // widget_3; one on its own line sits directly in the pane's controls, as the two export
        // buttons do.
        if (*b.row) {
            EXPECT_EQ(found->parentWidget()->objectName(), QLatin1String(b.row));
            EXPECT_GE(found->parentWidget()->minimumHeight(), 50);
        } else {
            EXPECT_EQ(found->parentWidget(), pane->controls());
        }
    }
}

TEST_F(KVViewTestTest, SelectionButtonsSendTheirSelectMethod)
{
    connectView();
    // Compared byte for byte with what the host read, so the key order and the compact form
    // without spaces are part of the expectation.
    const std::pair<const char*, QByteArray> rows[] = {
        {"mBtnSelectFirst", R"({"cmd":"select_photo","select_method":"first"})"},
        {"mBtnSelectAll", R"({"cmd":"select_photo","select_method":"all"})"},
        {"mBtnSelectNone", R"({"cmd":"select_photo","select_method":"none"})"},
        {"mBtnSelectNext", R"({"cmd":"select_photo","select_method":"next"})"},
        {"mBtnSelectPrevious", R"({"cmd":"select_photo","select_method":"previous"})"},
    };
    for (const auto& [object, line] : rows) {
        SCOPED_TRACE(object);
        // Counted before the click, so that the lines of the connection and of the earlier rows
        // are left out and exactly one new line is expected.
        const int from = lineCount();
        button(mView, object)->click();
        const QList<QByteArray> lines = commandLines(from, 1);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first(), line);
    }
    // Without a link (before the connection) the buttons send nothing.
    KVViewTest unconnected;
    // Cleared before initialize(), since the view takes its link from gKVCtrlr at that moment.
    // Having no link is not an error there: initialize() must still give kHXStatusOK.
    gKVCtrlr.mPluginAPI = nullptr;
    ASSERT_EQ(unconnected.initialize(), kHXStatusOK);
    const int from = lineCount();
    button(unconnected, "mBtnSelectNext")->click();
    EXPECT_EQ(lineCount(), from);
}

TEST_F(KVViewTestTest, DumpSettingsLogsTheTargetPhotosSettingsAndNothingWithoutOne)
{
    connectView();
    {
        // The inner scope ends this capture before the one for the successful dump begins. With no
        // target photo the click must leave no log entry at all, not merely no failure.
        HXLogCapture capture;
        const int from = lineCount();
        button(mView, "mBtnDumpSettings")->click();
        EXPECT_EQ(lineCount(), from);
        EXPECT_TRUE(capture.entries().isEmpty());
    }
    mHost->setReply(QStringLiteral("get_all_photo_settings_database"),
                    QJsonObject{{"raw_photo_settings", QJsonObject{{"Exposure2012", 0.25}}}});
    gKVCtrlr.mTargetPhotoID = QStringLiteral("t1");
    HXLogCapture capture;
    button(mView, "mBtnDumpSettings")->click();
    QJsonObject request;
    ASSERT_TRUE(mHost->waitForCommand(QStringLiteral("get_all_photo_settings_database"), kWaitMs, &request));
    EXPECT_EQ(request.value("photo_id").toString(), QStringLiteral("t1"));
    // The dump is spaced after the colon, unlike the compact command lines. It counts as a log
    // entry but not as an event, so events() can stay empty after a successful dump.
    EXPECT_TRUE(capture.contains(QStringLiteral("\"Exposure2012\": 0.25")));
    EXPECT_TRUE(capture.events().isEmpty());
}

// Shows that the view keeps the look text between clicks: Set Look sends what the last Get Look
// stored, under the current target photo's ID.
TEST_F(KVViewTestTest, SetLookSendsWhatGetLookRead)
{
    connectView();
    gKVCtrlr.mTargetPhotoID = QStringLiteral("t1");
    // Before any Get Look, the empty text goes.
    int from = lineCount();
    button(mView, "mBtnSetLook")->click();
    QJsonObject request;
    ASSERT_TRUE(mHost->waitForCommand(QStringLiteral("apply_look"), kWaitMs, &request, from));
    EXPECT_EQ(request.value("look_info").toArray(), QJsonArray({QJsonObject{{"photo_id", "t1"}, {"look", ""}}}));

    mHost->setReply(QStringLiteral("get_looks"),
                    QJsonObject{{"infos", QJsonArray{QJsonObject{{"uuid", "t1"}, {"look_info", "Clarity2012=20"}}}}});
    button(mView, "mBtnGetLook")->click();
    EXPECT_EQ(mView.lookText(), QStringLiteral("Clarity2012=20"));
    // Moved past the first apply_look; otherwise the wait below could match that earlier command
    // with its empty look.
    from = lineCount();
    button(mView, "mBtnSetLook")->click();
    ASSERT_TRUE(mHost->waitForCommand(QStringLiteral("apply_look"), kWaitMs, &request, from));
    EXPECT_EQ(request.value("look_info").toArray(),
              QJsonArray({QJsonObject{{"photo_id", "t1"}, {"look", "Clarity2012=20"}}}));
}

// The cancel comes from inside the host's reply handler, while the export command is still being
// answered. The handler then writes a valid JPEG where the request asked for it, so the cancel is
// the one thing out of the ordinary and must not be logged as a failure.
TEST_F(KVViewTestTest, ACancelledExportLogsNothing)
{
    connectView();
    HalvexProgressMgr* mgr = HalvexProgressMgr::sharedInstance();
    mHost->setReplyHandler(QStringLiteral("export_lumivane_data"), [mgr](const QJsonObject& inRequest) {
        mgr->cancel(mgr->currentProgressID());
        const QJsonObject settings = inRequest.value("export_settings").toObject();
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::gray);
        // The path is joined from the request's own settings: folder /tmp/a and name 7 give
        // /tmp/a/7.jpg.
        image.save(settings.value("folder").toString() + "/" + settings.value("name").toString() + ".jpg", "JPEG");
        return QJsonValue(QJsonObject());
    });
    for (const char* object : {"mBtnExportLumivaneDataSequential", "mBtnExportLumivaneDataRandom"}) {
        SCOPED_TRACE(object);
        HXLogCapture capture;
        // Taken anew for each button, so the random export cannot pass on the sequential export's
        // command.
        const int from = lineCount();
        button(mView, object)->click();
        EXPECT_TRUE(mHost->waitForCommand(QStringLiteral("export_lumivane_data"), kWaitMs, nullptr, from));
        EXPECT_TRUE(capture.events().isEmpty());
    }
}

// Every failing action leaves, beside its status trail, one line that names the action and says
// why in words.
TEST_F(KVViewTestTest, AFailingActionLogsOneLineNamingItAndTheReason)
{
    connectView();
    const QString folder = KVTest::makeTempDir(QStringLiteral("failing"));
    // A JPEG written by QImage carries no embedded preview, which the first Get Look case needs.
    // The same file later serves Stack Render as a photo that exists, so that case gets past the
    // file check.
    const QString plain = folder + QStringLiteral("/plain.jpg");
    QImage pixels(64, 48, QImage::Format_RGB32);
    pixels.fill(Qt::gray);
    ASSERT_TRUE(pixels.save(plain, "JPEG"));
    auto looks = [this](const QJsonArray& inInfos) {
        mHost->setReply(QStringLiteral("get_looks"), QJsonObject{{"infos", inInfos}});
    };
    auto stackPhoto = [](const QString& inPath) {
        KVSettings::sharedInstance()->setValue(kKVSettingStackRenderTestPhoto, inPath);
    };
    // A link that never connected refuses every command.
    KVPluginAPI unconnected;
    // Swapping the pointer in gKVCtrlr is not enough, as the view holds the link it was
    // initialised with; hence the second initialize().
    auto disconnect = [&] {
        gKVCtrlr.mPluginAPI = &unconnected;
        gKVCtrlr.mTargetPhotoID = QStringLiteral("t1");
        mView.initialize();
    };
    const QString notConnected = QStringLiteral("Kavora is not connected to Lightroom Classic (status 1063)");
    // The text before the first ": " in line is the action's name; the loop below cuts it out to
    // find the entry.
    struct Case {
        const char* button;
        std::function<void()> arrange;
        QString line;
    };
    // The order matters. Nothing reconnects the view after disconnect, so the cases that need the
    // host's get_looks reply come first. The Stack Render rows follow its checks in turn: no photo
    // named, no such file, no index. The first and last share status 1006, so the words alone tell
    // them apart.
    const Case cases[] = {
        {"mBtnGetLook", [&] { looks({QJsonObject{{"uuid", "t1"}, {"path", plain}, {"look_info", "A"}}}); },
         "Get Look: the target photo has no embedded preview (status 1016)"},
        {"mBtnGetLook", [&] { looks({QJsonObject{{"uuid", "t1"}, {"path", folder + "/gone.jpg"}, {"look_info", "A"}}}); },
         "Get Look: the target photo's file " + folder + "/gone.jpg is not there (status 1016)"},
        {"mBtnGetLook", [&] { looks({}); }, "Get Look: Lightroom Classic returned no photo (status 1016)"},
        {"mBtnStackRender", [&] { stackPhoto(QString()); },
         "Stack Render: the StackRenderTestPhoto setting names no photo (status 1006)"},
        {"mBtnStackRender", [&] { stackPhoto(folder + "/missing.png"); },
         "Stack Render: the StackRenderTestPhoto setting names " + folder + "/missing.png, which is not a file (status 1016)"},
        {"mBtnStackRender", [&] { stackPhoto(plain); }, "Stack Render: the photo index is not running (status 1006)"},
        {"mBtnTestCrash", [] {}, "Crash: the crash reporter is not running (status 1063)"},
        {"mBtnSelectNext", disconnect, "Select Next: " + notConnected},
        {"mBtnGetLook", disconnect, "Get Look: Lightroom Classic did not give the target photo's look: " + notConnected},
        {"mBtnSetLook", disconnect, "Set Look: Lightroom Classic did not apply the look: " + notConnected},
        {"mBtnDumpSettings", disconnect,
         "Dump Settings: Lightroom Classic did not give the target photo's settings: " + notConnected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Arranged before the capture starts, so that whatever initialize() logs is not counted
        // against the click.
        c.arrange();
        HXLogCapture capture;
        button(mView, c.button)->click();
        // Takes the part before the first separator: "Get Look: the target photo has no embedded
        // preview (status 1016)" gives "Get Look: ". Lines with a second ": " further on still
        // give the action alone.
        const QString action = c.line.section(QStringLiteral(": "), 0, 0) + QStringLiteral(": ");
        QStringList lines;
        for (const HXLogEntry& entry : capture.entries()) {
            // Entries that carry a status belong to the trail and are passed over; the line in
            // words is the Error entry with status 0.
            if (entry.level == HXLogLevel::Error && entry.status == 0 && entry.text.contains(action))
                lines.append(entry.text);
        }
        ASSERT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
        // Compared at the end, which leaves room for a prefix before the action's name.
        EXPECT_TRUE(lines[0].endsWith(c.line)) << lines[0].toStdString();
        EXPECT_FALSE(capture.events().isEmpty());
    }
    // KVSettings is shared, so the photo path must not outlive this test.
    stackPhoto(QString());
    EXPECT_TRUE(mBoxes.isEmpty());
}

// The dialog is modal, so the click does not return until it is closed. The checks on the open
// dialog therefore run from a timer inside the dialog's own event loop.
TEST_F(KVViewTestTest, RhiTestOpensTheSandboxOverTheMainWindow)
{
    QWidget mainWindow;
    gKVCtrlr.mMainWindow = &mainWindow;
    QWidget* parent = nullptr;
    QString title;
    // Has to be queued before the click. If no KVRhiDlg is active when it fires, parent stays null
    // and title empty, and the expectations at the end fail.
    QTimer::singleShot(100, [&] {
        auto* dialog = qobject_cast<KVRhiDlg*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Parent and title are copied out now, because the dialog may be gone once reject() lets
        // the click return.
        parent = dialog->parentWidget();
        title = dialog->windowTitle();
        dialog->reject();
    });
    KVTest::Watchdog watchdog("Rhi Test");
    button(mView, "mBtnRhiTest")->click();
    EXPECT_EQ(parent, &mainWindow);
    EXPECT_EQ(title, QStringLiteral("RHI Test"));
}

TEST_F(KVViewTestTest, CrashReachesTheCrashReporter)
{
    // A precondition: a reporter left running by another test would make the first click succeed.
    ASSERT_FALSE(HXCrashReportIsRunning());
    {
        HXLogCapture capture;
        button(mView, "mBtnTestCrash")->click();
        EXPECT_EQ(capture.countStatus(kHXStatusServiceNotRunning), 1);
    }
    ASSERT_EQ(HXCrashReportStartup(nullptr, kHXProductKavora, 0, 0, 0, false), kHXStatusOK);
    HXLogCapture capture;
    button(mView, "mBtnTestCrash")->click();
    // Shut down again because AFailingActionLogsOneLineNamingItAndTheReason expects the reporter
    // not to be running, whichever test comes first. The capture still holds the entries checked
    // below.
    HXCrashReportShutdown();
    EXPECT_TRUE(capture.contains(QStringLiteral("Crash report test")));
    EXPECT_TRUE(capture.events().isEmpty());
}

// Stack Render indexes the photo, opens it as a document and makes its stack image; a path
// that names no photo ends the test after logging why.
TEST_F(KVViewTestTest, StackRenderOpensTheSettingsPhotoAsAStackDocument)
{
    KVSettings* settings = KVSettings::sharedInstance();
    const QString folder = KVTest::makeTempDir(QStringLiteral("stack"));
    const QString photo = folder + QStringLiteral("/render.png");
    QImage pixels(40, 30, QImage::Format_RGB888);
    pixels.fill(QColor(200, 100, 50));
    ASSERT_TRUE(pixels.save(photo));

    // The setting stays the same for the next three clicks while the services are added one at a
    // time: none, then the photo index, then inference as well. The last click keeps the index and
    // changes the photo.
    settings->setValue(kKVSettingStackRenderTestPhoto, photo);
    {
        // No photo index running: the step that needs it fails and nothing opens.
        HXLogCapture capture;
        button(mView, "mBtnStackRender")->click();
        EXPECT_GT(capture.countStatus(kHXStatusBadInput), 0);
        EXPECT_FALSE(capture.contains(QStringLiteral("made stack image")));
    }

    HXExploreService* explore = HXExploreService::instance();
    HXExploreParams params;
    // The index keeps its data in the test's own temporary folder, beside the photo.
    params.setValue(HXExploreParams::kDatastoreLocation, QVariant::fromValue(HXQtPath(folder)));
    bool recovered = false;
    ASSERT_EQ(explore->initialize(nullptr, params, false, recovered), kHXStatusOK);
    {
        // Without the inference service's models the photo is only loaded.
        HXLogCapture capture;
        button(mView, "mBtnStackRender")->click();
        // The size is that of the PNG saved above, 40 wide and 30 high.
        EXPECT_TRUE(capture.contains(QStringLiteral("made stack image TempID of 40 x 30")));
        EXPECT_TRUE(capture.contains(QStringLiteral("no auto-develop model")));
        EXPECT_TRUE(capture.events().isEmpty());
    }
    HXCoreMLInferenceService* inference = HXCoreMLInferenceService::sharedInstance();
    ASSERT_EQ(inference->startup(HXProductGetProduct(kHXProductKavora, 0)), kHXStatusOK);
    {
        HXLogCapture capture;
        button(mView, "mBtnStackRender")->click();
        // Done while the capture is still open, so the shutdown too must log no event.
        inference->shutdown();
        EXPECT_TRUE(capture.contains(QStringLiteral("made stack image TempID of 40 x 30")));
        EXPECT_TRUE(capture.contains(QStringLiteral("auto develop ran with model HXAutoDevelopHistogram.1")));
        EXPECT_TRUE(capture.events().isEmpty());
        // Starts as true so that the false expected below can only have been written by
        // discoverPhoto(): the photo was already in the index.
        bool added = true;
        EXPECT_EQ(explore->discoverPhoto(photo, nullptr, added), kHXStatusOK);
        EXPECT_FALSE(added);   // indexed by the test
    }
    {
        // The index is still running here, so the failure comes from the missing file and not from
        // a missing service.
        settings->setValue(kKVSettingStackRenderTestPhoto, folder + QStringLiteral("/missing.png"));
        HXLogCapture capture;
        button(mView, "mBtnStackRender")->click();
        EXPECT_GT(capture.countStatus(kHXStatusNotFound), 0);
        EXPECT_FALSE(capture.contains(QStringLiteral("made stack image")));
    }
    EXPECT_TRUE(mBoxes.isEmpty());
    // The service and the setting are shared. The failing-action test expects "the photo index is
    // not running", which would not hold if the index stayed up.
    explore->shutdown();
    settings->setValue(kKVSettingStackRenderTestPhoto, QString());
}

// A render's finished job reaches the view from any thread; its pixels become a debugging
// image and its reference is released.
TEST_F(KVViewTestTest, AFinishedRenderIsDumpedAndReleased)
{
    QImage pixels(12, 10, QImage::Format_RGB32);
    pixels.fill(Qt::magenta);
    HXImageRef image = HXImageCreateWithQImage(pixels);
    // Its destructor sets a flag, which makes the release of the last reference visible to the
    // test. The flag is atomic because that release may happen on another thread, and it is
    // declared before the job so that it outlives it.
    struct ObservedJob : HXCorePixelJob {
        explicit ObservedJob(std::atomic<bool>* inGone) : gone(inGone) {}
        ~ObservedJob() override { *gone = true; }
        std::atomic<bool>* gone;
    };
    std::atomic<bool> gone{false};
    // The test never releases this reference itself; the view has to do so after handling the
    // signal.
    auto* job = new ObservedJob(&gone);
    job->setPixels(image);
    // The test gives up its own reference straight after setPixels(), so from here on the job must
    // keep the pixels alive until they are dumped.
    HXImageRelease(image);
    const QString dump = HXImageFormatDebugDumpFolder() + QStringLiteral("/KVViewTestDump.png");
    // A dump left by an earlier run would fail the check before the wait and could satisfy the
    // wait itself.
    QFile::remove(dump);
    std::thread render([&] { emit mView.renderFinished(job); });
    // The emission is over after the join, yet the view's handler has not run, because this thread
    // has not gone back to its event loop. The wait below gives it that chance.
    render.join();
    EXPECT_FALSE(QFile::exists(dump));   // queued to the GUI thread
    ASSERT_TRUE(KVLinkTest::waitUntil([&] { return QFile::exists(dump); }));
    // PNG is lossless, so the magenta fill must come back exactly as 255, 0, 255.
    EXPECT_EQ(QImage(dump).pixel(3, 3), qRgb(255, 0, 255));
    EXPECT_TRUE(gone.load());
}
