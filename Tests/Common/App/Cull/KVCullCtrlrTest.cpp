// The cull controller against the stand-in host on real photographs: its job rules (one Analyze
// and one blurry and closed-eyes job at a time, Face requests cancelling each other), its
// analysis as the active source changes, failures that re-enable the pane and are shown, the
// steps through the groups and shut-down.

#include "Common/App/Cull/KVCullJobAnalyze.h"
#include "Common/App/Cull/KVCullJobAnalyze2.h"
#include "Common/App/Cull/KVCullJobFaces.h"

#include "HXCore/HXLog.h"

#include "Support/KVCullAnalysisFixtures.h"
#include "Support/KVCullCtrlrTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace KVCullTest;

namespace {

class KVCullCtrlrTest : public CullCtrlrFixture {
protected:
    void SetUp() override
    {
        CullCtrlrFixture::SetUp();
        QStringList trip = kPairedPhotos;
        trip << kSinglePhotos;
        if (!copyPhotos("Trip", trip) || !copyPhotos("Other", {"coffee.png", "chelsea.png"}))
            GTEST_SKIP() << "photographs absent from " << KVTest::imagesDir().toStdString()
                         << "; run scripts/fetch-test-images.sh (or set KV_TEST_IMAGES)";
        useScriptedDetector();
        connectLink();
        ASSERT_TRUE(mHost->setActiveSourceFolder(folder("Trip"), false));
        ASSERT_EQ(mCtrlr.setPluginAPI(mLink.get()), kHXStatusOK);
    }

    // Analyses the active folder and waits until the Analyze job has reported back.
    void analyzeAndWait(bool inRecurse = false)
    {
        const size_t before = mSignals.completes.size();
        ASSERT_EQ(mCtrlr.analyze(1, 60, inRecurse), kHXStatusOK);
        ASSERT_TRUE(KVLinkTest::waitUntil([&] { return mSignals.completes.size() > before; }, 60000));
    }
    int analyzeJobCount() const { return int(jobs<KVCullJobAnalyze>().size()); }
};

} // namespace

TEST_F(KVCullCtrlrTest, AnalysisIsGradedStoredAndFollowedByTheSecondStage)
{
    // The link's hand-over: the host's folder is followed; nothing is stored for it yet.
    EXPECT_EQ(mCtrlr.mActivePath, HXQtPath(folder("Trip")));
    EXPECT_FALSE(mCtrlr.mAnalysis);
    EXPECT_NE(mCtrlr.mFacesCache, nullptr);
    EXPECT_EQ(mSignals.completes, std::vector<bool>({false}));
    EXPECT_TRUE(KVLinkTest::commandNames(*mHost).contains("get_active_sources"));

    // A second request while the first runs is dropped, not queued.
    ASSERT_EQ(mCtrlr.analyze(1, 60, false), kHXStatusOK);
    ASSERT_EQ(mCtrlr.analyze(1, 60, false), kHXStatusOK);
    EXPECT_EQ(mSignals.starts, 1);
    EXPECT_EQ(analyzeJobCount(), 1);
    ASSERT_TRUE(KVLinkTest::waitUntil([&] { return mSignals.completes.size() == 2; }, 60000));
    EXPECT_TRUE(mSignals.completes.back());

    ASSERT_TRUE(mCtrlr.mAnalysis);
    EXPECT_EQ(mCtrlr.mAnalysis->mGroups.size(), 2);
    EXPECT_EQ(mCtrlr.mAnalysis->mDupesCount, 4);
    EXPECT_EQ(mCtrlr.mPhotos.get(), mCtrlr.mAnalysis->mPhotos.get());
    EXPECT_TRUE(mCtrlr.mCache);
    EXPECT_TRUE(mCtrlr.problemText().isEmpty());
    HXRef<KVCullAnalysis> stored = storedAnalysis("Trip");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mGroups.size(), 2);

    // The second stage was started on the new analysis and reports into it; what it found is
    // stored too.
    ASSERT_TRUE(KVLinkTest::waitUntil([&] { return !mSignals.changes.empty() && mSignals.changes.back(); }, 60000));
    ASSERT_TRUE(waitForJobsToEnd());
    stored = storedAnalysis("Trip");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mBlurryPhotos, mCtrlr.mAnalysis->mBlurryPhotos);
    const KVCullGradeSettings grades;
    for (const QString& name : kPairedPhotos) {
        const QString id = mHost->photoIdForPath("Trip/" + name);
        const KVCullGrade& grade = grades[mCtrlr.mAnalysis->mBlurryPhotos.count(id) ? KVCullGradeSettings::kBlurred
                                                                                  : KVCullGradeSettings::kDupes];
        EXPECT_EQ(mHost->photoState(id).value("rating").toInt(), grade.rating) << name.toStdString();
    }
}

TEST_F(KVCullCtrlrTest, FolderChangesCancelTheSecondStageAdoptWhatIsStoredAndClearTheRest)
{
    // The second stage of Trip is kept running (its face detection waits for a cancel).
    DetectorScript::shared().blockWidth = KVTest::testImage("baboon.jpg").width();
    analyzeAndWait();
    ASSERT_TRUE(KVLinkTest::waitUntil([] { return DetectorScript::shared().blocking.load(); }, 60000));
    const std::vector<KVCullJobAnalyze2*> running = jobs<KVCullJobAnalyze2>();
    ASSERT_EQ(running.size(), 1u);
    HXRef<KVCullJob> first = HXRef<KVCullJob>::retain(running.front());
    mCtrlr.mCategory = kKVCullCategoryDupes;
    mSignals.completes.clear();

    struct Step {
        const char* name;
        KVActiveSource source;
        bool analysis;            // a current analysis afterwards
        size_t completes;         // cullAnalyzeComplete (false) since the start of the table
        size_t secondStages;      // blurry and closed-eyes jobs not cancelled
    };
    const Step steps[] = {
        {"another folder, nothing stored", folderSource("Other"), false, 1, 0},
        {"back: the stored analysis is adopted", folderSource("Trip"), true, 2, 1},
        {"the same folder again changes nothing", folderSource("Trip"), true, 2, 1},
        {"a collection clears it", collectionSource(), false, 3, 0},
        {"and again", collectionSource(), false, 4, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        mCtrlr.setActiveSource(step.source);
        EXPECT_EQ(bool(mCtrlr.mAnalysis), step.analysis);
        EXPECT_EQ(mCtrlr.mActivePath, step.source.source_path);
        EXPECT_EQ(mCtrlr.mCategory, kKVCullCategoryNone);
        EXPECT_EQ(mSignals.completes, std::vector<bool>(step.completes, false));
        size_t live = 0;
        for (KVCullJobAnalyze2* job : jobs<KVCullJobAnalyze2>())
            live += job->isCanceled() ? 0 : 1;
        // A collection leaves a running second stage alone; its reports no longer count.
        if (step.source.isFolder()) {
            EXPECT_EQ(live, step.secondStages);
        }
        EXPECT_TRUE(first->isCanceled());
        if (step.analysis) {
            EXPECT_EQ(mCtrlr.mAnalysis->mGroups.size(), 2);
            EXPECT_EQ(mCtrlr.mAnalysis->mAnalyzePath, HXQtPath(folder("Trip")));
        }
    }
    mCtrlr.cancelCullJobAnalyze2();
    ASSERT_TRUE(waitForJobsToEnd());
    EXPECT_FALSE(mCtrlr.mAnalysis) << "reports of a folder that is no longer current are ignored";
}

TEST_F(KVCullCtrlrTest, AnAnalysisThatEndsInAnotherFolderIsStoredForItsOwn)
{
    ASSERT_EQ(mCtrlr.analyze(1, 60, false), kHXStatusOK);
    // The completion is queued to this thread: the folder changes before it can be handled.
    mCtrlr.setActiveSource(folderSource("Other"));
    ASSERT_TRUE(KVLinkTest::waitUntil([&] { return mSignals.completes.size() == 3; }, 60000));
    EXPECT_EQ(mSignals.completes, std::vector<bool>({false, false, false})) << "the pane is enabled again";
    EXPECT_FALSE(mCtrlr.mAnalysis);
    EXPECT_EQ(mCtrlr.mActivePath, HXQtPath(folder("Other")));
    EXPECT_TRUE(jobs<KVCullJobAnalyze2>().empty());
    EXPECT_TRUE(storedAnalysis("Trip"));

    mCtrlr.setActiveSource(folderSource("Trip"));
    ASSERT_TRUE(mCtrlr.mAnalysis);
    EXPECT_EQ(mCtrlr.mAnalysis->mDupesCount, 4);
}

TEST_F(KVCullCtrlrTest, FailuresAreShownAndEnableThePaneAgain)
{
    struct Case {
        const char* name;
        std::function<void()> breakIt;    // after the job was submitted
        bool analysis;                    // kept in memory
        bool userInitiated;
        const char* problem;
    };
    const Case cases[] = {
        {"the host refuses the folder's photos",
         [this] { mHost->setFault("get_looks", fakelr::Fault::invalid().once()); }, false, false, "did not finish"},
        {"the analysis cannot be stored", [this] { mDatabase->closeDatabase(); }, true, true, "could not be stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mCtrlr.mAnalysis.reset();
        mCtrlr.mPhotos.reset();
        mSignals.completes.clear();
        HXLogCapture log;
        c.breakIt();
        analyzeAndWait();
        EXPECT_EQ(mSignals.completes, std::vector<bool>({c.userInitiated}));
        EXPECT_EQ(bool(mCtrlr.mAnalysis), c.analysis);
        EXPECT_TRUE(mCtrlr.problemText().contains(QLatin1String(c.problem))) << mCtrlr.problemText().toStdString();
        EXPECT_FALSE(log.events().isEmpty());
        // Nothing further runs on what failed, and the next folder starts without the notice.
        EXPECT_TRUE(mCtrlr.mJobs.isEmpty());
        EXPECT_FALSE(mCtrlr.mPhotos);
    }
    mCtrlr.setActiveSource(folderSource("Other"));
    EXPECT_TRUE(mCtrlr.problemText().isEmpty());
}

TEST_F(KVCullCtrlrTest, GroupStepsWrapAroundAndSelectTheGroupInTheHost)
{
    // Without an analysis that has groups, a step does nothing.
    mHost->clearTranscript();
    EXPECT_EQ(mCtrlr.nextGroup(), kHXStatusOK);
    mCtrlr.mAnalysis = KVTest::analysisWithGroups(0, HXQtPath(folder("Trip")));
    EXPECT_EQ(mCtrlr.previousGroup(), kHXStatusOK);
    EXPECT_EQ(mSignals.groups, 0);
    EXPECT_TRUE(KVLinkTest::commandNames(*mHost).isEmpty());

    // The group's ids go to the host as they stand (it selects those it knows).
    mCtrlr.mAnalysis = KVTest::analysisWithGroups(5, HXQtPath(folder("Trip")));
    const struct { int from; int step; int to; } cases[] = {
        {0, -1, 4}, {4, +1, 0}, {2, +1, 3}, {2, -1, 1}, {9, -1, 4}, {9, +1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.step > 0 ? " next" : " previous"));
        mCtrlr.mAnalysis->mGroupIndex = c.from;
        const int groupsBefore = mSignals.groups;
        const int from = int(mHost->receivedCommands().size());
        EXPECT_EQ(c.step > 0 ? mCtrlr.nextGroup() : mCtrlr.previousGroup(), kHXStatusOK);
        EXPECT_EQ(mCtrlr.mAnalysis->mGroupIndex, c.to);
        EXPECT_EQ(mSignals.groups, groupsBefore + 1);
        const QList<QJsonObject> sent = mHost->receivedCommands().mid(from);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.front().value("cmd").toString(), QStringLiteral("set_selected_photos"));
        EXPECT_EQ(sent.front().value("photo_ids").toArray(),
                  QJsonArray::fromStringList(mCtrlr.mAnalysis->mGroups.at(c.to)->ids));
    }
    // Loading a group that is not there selects nothing but is announced.
    const int from = int(mHost->receivedCommands().size());
    EXPECT_EQ(mCtrlr.loadGroup(5), kHXStatusOK);
    EXPECT_EQ(int(mHost->receivedCommands().size()), from);
}

TEST_F(KVCullCtrlrTest, FacesComeOnlyWhileThePaneIsExpandedAndNeverStale)
{
    const QString people = mHost->photoIdForPath("Trip/baboon.jpg");
    const QString other = mHost->photoIdForPath("Trip/fruits.jpg");
    const int baboonWidth = KVTest::testImage("baboon.jpg").width();
    DetectorScript::shared().faces.insert(baboonWidth, {face(baboonWidth, true)});

    // Collapsed: nothing starts.
    EXPECT_EQ(mCtrlr.submitCullJobFaces(people), kHXStatusOK);
    EXPECT_TRUE(mCtrlr.mJobs.isEmpty());

    // Expanding asks for the target photo's faces.
    gKVCtrlr.mTargetPhotoID = people;
    mCtrlr.setFacesPaneActive(true);
    ASSERT_EQ(jobs<KVCullJobFaces>().size(), 1u);
    ASSERT_TRUE(waitForJobsToEnd());
    ASSERT_EQ(mSignals.faces.size(), 1u);
    EXPECT_EQ(mSignals.faces.back().size(), 1u);

    // A request that a newer one replaces shows nothing, whichever completion comes back
    // first (a job cancelled while queued may report after the newer one); the newer one
    // shows its faces.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        mSignals.faces.clear();
        EXPECT_EQ(mCtrlr.submitCullJobFaces(other), kHXStatusOK);
        EXPECT_EQ(mCtrlr.submitCullJobFaces(people), kHXStatusOK);
        ASSERT_TRUE(waitForJobsToEnd());
        ASSERT_EQ(mSignals.faces.size(), 1u);
        EXPECT_EQ(mSignals.faces.back().size(), 1u);
    }

    // Collapsed while a request runs: the next change cancels it and starts none, and the pane
    // is left empty instead of with the older photo's faces.
    mSignals.faces.clear();
    EXPECT_EQ(mCtrlr.submitCullJobFaces(other), kHXStatusOK);
    mCtrlr.setFacesPaneActive(false);
    EXPECT_EQ(mCtrlr.submitCullJobFaces(people), kHXStatusOK);
    EXPECT_EQ(jobs<KVCullJobFaces>().size(), 1u);
    ASSERT_TRUE(waitForJobsToEnd());
    ASSERT_EQ(mSignals.faces.size(), 1u);
    EXPECT_TRUE(mSignals.faces.back().empty());
}

TEST_F(KVCullCtrlrTest, ShutdownStartsNoSecondStageAndStoresTheAnalysis)
{
    // The Analyze job has finished, but its completion still waits for this thread.
    std::atomic<bool> finished{false};
    QObject::connect(&mTaskMgr, &HXBackgroundTaskMgr::jobFinished, &mTaskMgr,
                     [&finished](int, const QString&, const QString&, double, int) { finished = true; },
                     Qt::DirectConnection);
    std::atomic<int> added{0};
    QObject::connect(&mTaskMgr, &HXBackgroundTaskMgr::jobAdded, &mTaskMgr,
                     [&added](int, const QString&, const QString&, double) { ++added; }, Qt::DirectConnection);
    ASSERT_EQ(mCtrlr.analyze(1, 60, false), kHXStatusOK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!finished && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(finished);

    EXPECT_EQ(mCtrlr.shutdown(), kHXStatusOK);
    EXPECT_TRUE(mCtrlr.mJobs.isEmpty());
    EXPECT_EQ(added.load(), 1) << "no blurry and closed-eyes job after shut-down began";
    EXPECT_TRUE(storedAnalysis("Trip"));
    EXPECT_FALSE(mCtrlr.mFacesCache);
    // Nor later.
    EXPECT_EQ(mCtrlr.analyze(1, 60, false), kHXStatusOK);
    EXPECT_TRUE(mCtrlr.mJobs.isEmpty());
}

TEST_F(KVCullCtrlrTest, LateSecondStageReportsOfAnotherAnalysisChangeNothing)
{
    // Other shows its analysis; reports of second stages of other analyses still arrive.
    HXRef<KVCullAnalysis> shown = KVTest::analysisWithGroups(1, HXQtPath(folder("Other")), 2);
    shown->mBlurryPhotos = {"s0"};
    mCtrlr.mActivePath = shown->mAnalyzePath;
    mCtrlr.mAnalysis = shown;
    KVCullAnalysis otherFolder = *KVTest::analysisWithGroups(1, HXQtPath(folder("Trip")), 2);
    // Of the same folder, but of the analysis that the shown one replaced.
    KVCullAnalysis replaced = *KVTest::analysisWithGroups(1, HXQtPath(folder("Other")), 2);
    for (KVCullAnalysis* late : {&otherFolder, &replaced}) {
        late->mBlurryPhotos = {"s1"};
        late->mEyesClosed = {"s0", "s1"};
        late->mGradesWritten = false;
    }
    const auto finalReport = [this](const KVCullAnalysis& inLate) {
        auto job = HXRef<KVCullJobAnalyze2>::make();
        job->mAnalysis = inLate;
        job->mStopStatus = kHXStatusTimeout;   // a stage that stopped early
        job->mNotAnalysed = 3;
        emit mCtrlr.cullJobAnalyze2Done(job.get());
        QCoreApplication::processEvents();
    };

    const struct {
        const char* name;
        std::function<void()> report;
    } reports[] = {
        {"a batch report of another folder", [&] { emit mCtrlr.cullAnalyzeUpdate(otherFolder, false); }},
        {"the completion of another folder's stage", [&] { finalReport(otherFolder); }},
        {"a batch report of the replaced analysis", [&] { emit mCtrlr.cullAnalyzeUpdate(replaced, false); }},
        {"the completion of the replaced analysis's stage", [&] { finalReport(replaced); }},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(r.name);
        r.report();
        QCoreApplication::processEvents();
        EXPECT_EQ(mCtrlr.mAnalysis.get(), shown.get());
        EXPECT_EQ(shown->mBlurryPhotos, std::set<QString>({"s0"}));
        EXPECT_TRUE(shown->mEyesClosed.empty());
        EXPECT_TRUE(shown->mGradesWritten);
        EXPECT_TRUE(mCtrlr.problemText().isEmpty());
        EXPECT_TRUE(mSignals.changes.empty());
        EXPECT_FALSE(storedAnalysis("Other"));
    }
}

TEST_F(KVCullCtrlrTest, BatchReportsAreStoredNowAndThenAndTheFinalOneAlways)
{
    // Storing writes the whole folder's analysis: after every batch it would make each batch of
    // a large folder slower than the one before.
    HXRef<KVCullAnalysis> shown = KVTest::analysisWithGroups(1, HXQtPath(folder("Other")), 2);
    mCtrlr.mActivePath = shown->mAnalyzePath;
    mCtrlr.mAnalysis = shown;
    KVCullAnalysis report = *shown;
    const auto send = [&](const std::set<QString>& inBlurry, bool inFinal) {
        report.mBlurryPhotos = inBlurry;
        emit mCtrlr.cullAnalyzeUpdate(report, inFinal);
        QCoreApplication::processEvents();
    };
    // The first report is stored: a kill from then on leaves a usable analysis of the folder.
    send({"s0"}, false);
    ASSERT_TRUE(storedAnalysis("Other"));
    EXPECT_EQ(storedAnalysis("Other")->mBlurryPhotos, std::set<QString>({"s0"}));
    // The next, right after, is shown but not stored yet.
    send({"s0", "s1"}, false);
    EXPECT_EQ(shown->mBlurryPhotos, std::set<QString>({"s0", "s1"}));
    EXPECT_EQ(mSignals.changes.size(), 2u);
    EXPECT_EQ(storedAnalysis("Other")->mBlurryPhotos, std::set<QString>({"s0"}));
    // The final one is stored at once.
    send({"s0", "s1", "s2"}, true);
    EXPECT_EQ(storedAnalysis("Other")->mBlurryPhotos, std::set<QString>({"s0", "s1", "s2"}));
}
