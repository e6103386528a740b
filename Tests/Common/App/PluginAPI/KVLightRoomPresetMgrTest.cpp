// The required presets check: what the plug-in reports, what the user is told, and when the
// application is asked to quit.

#include "Support/KVLinkTestSupport.h"

#include "Common/App/Support/KVLightRoomPresetMgr.h"

#include "HXCore/HXLog.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QUrl>

using namespace KVLinkTest;

namespace {

// Receives the URLs that QDesktopServices would open in a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Addresses in the order they were opened, so a test can check both how many there were and
    // which came first.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by the name given to setUrlHandler and passes one QUrl.
    // Renaming it or changing its parameter breaks the lookup at run time, not at compile time.
    void open(const QUrl& inUrl) { urls.append(inUrl); }
};

// Builds the host's reply with uuids numbered by position: the counter goes up before use, so the
// first name gets "uuid-1", the second "uuid-2". A test can therefore tell from a uuid where the
// name stood in the list.
QJsonObject presetReply(const QStringList& inNames)
{
    QJsonArray infos;
    int n = 0;
    for (const QString& name : inNames)
        infos.append(QJsonObject{{"preset_name", name}, {"uuid", QStringLiteral("uuid-%1").arg(++n)}});
    return QJsonObject{{"preset_infos", infos}};
}

// The required names without the given ones, still in the required order. An empty argument yields
// the full list. The order matters because presetReply numbers the uuids by it.
QStringList allBut(const QStringList& inMissing)
{
    QStringList names;
    for (const QString& name : KVLightRoomPresetMgr::requiredPresetNames()) {
        if (!inMissing.contains(name))
            names.append(name);
    }
    return names;
}

// Replaces the three ways the manager reaches the outside with recorders: message boxes go to
// mRequests, opened pages to mUrls, quit requests to mQuits. Tests set the host's reply, run the
// check and then compare these records.
class KVLightRoomPresetMgrTest : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        // Both schemes are caught, so no browser opens whichever of the two the help address uses.
        QDesktopServices::setUrlHandler("https", &mUrls, "open");
        QDesktopServices::setUrlHandler("http", &mUrls, "open");
        // The responder reads mAnswer when a box is shown, not now, so a test may still choose
        // another button after SetUp.
        HalvexMessageBox::setResponder([this](const HalvexMessageBox::Request& inRequest) {
            mRequests.append(inRequest);
            return mAnswer;
        });
        // Counting takes the place of quitting, which would end the test process.
        mManager.setQuitRequest([this] { ++mQuits; });
    }
    void TearDown() override
    {
        // The responder captures this fixture and the URL handlers point at its mUrls member. Both
        // registrations are global and would outlive the fixture, so they must be withdrawn before
        // it is destroyed.
        HalvexMessageBox::setResponder({});
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
        LinkFixture::TearDown();
    }
    // Loads what the host reports and runs the check.
    void check(const QJsonObject& inReply)
    {
        // The reply has to be in place before loadPresets asks for it. checkRequiredPresets
        // returns true even when presets are missing, so callers judge the outcome by mRequests
        // and mQuits.
        mHost->setReply("get_kavora_presets", inReply);
        mManager.loadPresets(mLink.get());
        EXPECT_TRUE(mManager.checkRequiredPresets(nullptr));
    }

    KVLightRoomPresetMgr mManager;
    UrlCatcher mUrls;
    QList<HalvexMessageBox::Request> mRequests;
    HalvexMessageBox::Answer mAnswer = QMessageBox::Ok;
    int mQuits = 0;
};

} // namespace

TEST_F(KVLightRoomPresetMgrTest, AllPresetsPresentShowNothing)
{
    connectLink();
    check(presetReply(allBut({})));
    EXPECT_TRUE(mRequests.isEmpty());
    EXPECT_EQ(mQuits, 0);
    // The reply lists the names in required order, so these uuids also pin positions: DefaultWB is
    // the eleventh required name and BlackAndWhiteOn the first.
    EXPECT_EQ(mManager.defaultWBPresetUuid(), "uuid-11");
    EXPECT_EQ(mManager.presetUuid("BlackAndWhiteOn"), "uuid-1");
    EXPECT_TRUE(mManager.presetUuid("Nothing").isEmpty());
}

TEST_F(KVLightRoomPresetMgrTest, MissingPresetsAreNamedAndTheApplicationQuits)
{
    connectLink();
    check(presetReply(allBut({"DefaultWB"})));
    ASSERT_EQ(mRequests.size(), 1);
    const HalvexMessageBox::Request& box = mRequests.first();
    EXPECT_EQ(box.title, "Kavora");
    EXPECT_EQ(box.text, "Missing Presets");
    EXPECT_EQ(box.informativeText,
              "Kavora is missing the following presets: DefaultWB.\n\nIf you store your presets in the Lightroom "
              "catalog, you will need to manually import them.");
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok | QMessageBox::Help));
    EXPECT_FALSE(box.hasDontShowAgain);
    // Answering Ok asks for the quit once and opens no help page; Help does both, as the next test
    // shows.
    EXPECT_EQ(mQuits, 1);
    EXPECT_TRUE(mUrls.urls.isEmpty());
}

TEST_F(KVLightRoomPresetMgrTest, MissingNamesFollowTheRequiredOrderAndCompareExactly)
{
    connectLink();
    // Reported in another order, one name in other letter case, Iris twice.
    QStringList reported = allBut({"Iris", "Sclera", "DarkenSky"});
    std::reverse(reported.begin(), reported.end());
    // The lower case name does not stand in for DarkenSky, which is still listed as missing. The
    // reversal before it shows that the message follows the required order and not the reported
    // one.
    reported << "darkensky";
    QJsonObject reply = presetReply(reported);
    mAnswer = QMessageBox::Help;
    check(reply);
    ASSERT_EQ(mRequests.size(), 1);
    EXPECT_TRUE(mRequests.first().informativeText.startsWith(
        "Kavora is missing the following presets: DarkenSky, Iris, Sclera.\n\n"));
    EXPECT_EQ(mQuits, 1);
    ASSERT_EQ(mUrls.urls.size(), 1);
    EXPECT_EQ(mUrls.urls.first().toString(), KVLightRoomPresetMgr::helpUrl());

    // The first report of a name wins, and later loads do not empty the table.
    mHost->setReply("get_kavora_presets", QJsonObject{{"preset_infos", QJsonArray{QJsonObject{{"preset_name", "Iris"}, {"uuid", "i1"}},
                                                                                  QJsonObject{{"preset_name", "Iris"}, {"uuid", "i2"}}}}});
    // Iris was missing from the first load, so this reply fills it: "i1" is stored and "i2"
    // ignored. BlackAndWhiteOff is absent here and keeps the uuid from the earlier load.
    EXPECT_EQ(mManager.loadPresets(mLink.get()), kHXStatusOK);
    EXPECT_EQ(mManager.presetUuid("Iris"), "i1");
    EXPECT_FALSE(mManager.presetUuid("BlackAndWhiteOff").isEmpty());
}

TEST_F(KVLightRoomPresetMgrTest, AFailedQueryIsLoggedNotReportedAsMissingPresets)
{
    connectLink();
    mHost->setFault("get_kavora_presets", fakelr::Fault::invalid());
    // Must exist before the load, because the failing query is logged during that call as well as
    // by the check.
    HXLogCapture log;
    EXPECT_EQ(mManager.loadPresets(mLink.get()), kHXStatusBadInput);
    // The manager's table is empty here, yet no box appears: a query that failed does not show
    // that the presets are missing.
    EXPECT_TRUE(mManager.checkRequiredPresets(nullptr));
    EXPECT_TRUE(mRequests.isEmpty());
    EXPECT_EQ(mQuits, 0);
    EXPECT_TRUE(log.contains("could not be checked"));
    EXPECT_GE(log.countStatus(kHXStatusBadInput), 2);

    // Without a link there is nothing to ask either.
    KVLightRoomPresetMgr offline;
    offline.setQuitRequest([this] { ++mQuits; });
    // A null link is accepted and answered with its own status. The check that follows neither
    // fails nor asks to quit.
    EXPECT_EQ(offline.loadPresets(nullptr), kHXStatusServiceNotRunning);
    EXPECT_TRUE(offline.checkRequiredPresets(nullptr));
    EXPECT_EQ(mQuits, 0);
}

// A row's position is not its index: Iris stands fourth with index 6, SmoothSkin seventh with
// index 3. The mask name is not always the key with a prefix either: DarkenEyebrows goes with
// "KV-Eyebrows".
TEST(KVMaskPresetsTest, TheEightMasksInTheirOrder)
{
    const struct {
        int index;
        const char* key;
        const char* name;
    } expected[] = {
        {0, "DarkenSky", "KV-DarkenSky"}, {1, "PopSubject", "KV-PopSubject"}, {2, "DarkenBackground", "KV-DarkenBackground"},
        {6, "Iris", "KV-Iris"},           {4, "DarkenEyebrows", "KV-Eyebrows"}, {5, "Sclera", "KV-Sclera"},
        {3, "SmoothSkin", "KV-Skin"},     {7, "TeethWhiten", "KV-Teeth"},
    };
    // Stops the test on a wrong size, before the loop could read past the end of the table.
    ASSERT_EQ(kMaskPresets.size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(kMaskPresets[i].index, expected[i].index);
        EXPECT_EQ(kMaskPresets[i].key, expected[i].key);
        EXPECT_EQ(kMaskPresets[i].name, expected[i].name);
        // A mask whose key was not a required preset could be missing on the host without the user
        // being told.
        EXPECT_TRUE(KVLightRoomPresetMgr::requiredPresetNames().contains(kMaskPresets[i].key));
    }
}

#include "KVLightRoomPresetMgrTest.moc"
