// The Analyze job against the stand-in host on real photographs: the folder's photos, their
// groups, and the grades in the host's state; a handed-over photo set; a failed "apply_values"
// that leaves the records as the host has them and is sent again by the next run.

#include "Common/App/Cull/KVCullJobAnalyze.h"

#include "HXCore/HXLog.h"
#include "HXQtCore/Jobs/HXBackgroundTaskMgr.h"

#include "Support/KVCullTestSupport.h"
#include "Support/KVTestImages.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace KVCullTest;

namespace {

// Each pair is expected to come out as one group of similar photos, and the names in kSingles to
// stay ungrouped. The tests below count on this: two groups, four grouped photos, three selects,
// seven photos in all.
const QStringList kGrouped[] = {{"basketball1.png", "basketball2.png"}, {"rubberwhale1.png", "rubberwhale2.png"}};
const QStringList kSingles = {"baboon.jpg", "fruits.jpg", "building.jpg"};

// Gives each test a "Trip" folder with copies of the seven photos and a connected link. makeJob
// only configures a job; the test runs it.
class KVCullJobAnalyzeTest : public CullFixture {
protected:
    void SetUp() override
    {
        CullFixture::SetUp();
        const QDir images(KVTest::imagesDir());
        QStringList all = kSingles;
        for (const QStringList& pair : kGrouped)
            all << pair;
        for (const QString& name : all) {
            // A skip here also leaves SetUp at once, so the link is not connected, mAll stays
            // empty and the test body does not run.
            if (!images.exists(name))
                GTEST_SKIP() << name.toStdString() << " absent from " << images.path().toStdString()
                             << "; run scripts/fetch-test-images.sh (or set KV_TEST_IMAGES)";
            QDir().mkpath(folder("Trip"));
            // QFile::copy does not overwrite, so a name listed twice would fail here.
            ASSERT_TRUE(QFile::copy(images.filePath(name), folder("Trip/" + name)));
        }
        connectLink();
        mAll = all;
    }

    // Without inPhotos the job's mPhotos starts null and the job asks the host for the folder's
    // photos itself; with a set it works on those very records. The 1 and 60 come back in the
    // analysis as mVisualSimilarity and mTimeBetweenPhotos.
    HXRef<KVCullJobAnalyze> makeJob(const HXRef<KVPhotosResult>& inPhotos = {})
    {
        auto job = HXRef<KVCullJobAnalyze>::make();
        job->mParams = KVCullJobAnalyze::analyzeParams(1, 60);
        job->mPluginAPI = mLink.get();
        job->mAnalyzePath = HXQtPath(folder("Trip"));
        job->mPhotos = inPhotos;
        return job;
    }

    QStringList mAll;
};

} // namespace

TEST_F(KVCullJobAnalyzeTest, GradesOfTheFolderLandInTheHost)
{
    // The marks must be there before the job runs. A select is expected to end with an empty
    // label, which an unmarked photo would show even if nothing had been written.
    markEveryPhoto("Trip");
    HXRef<KVCullJobAnalyze> job = makeJob();
    // Counting from here leaves the commands of the setup out of the comparison below.
    const int from = int(mHost->receivedCommands().size());
    ASSERT_EQ(runJob(job.get()), kHXStatusOK);
    EXPECT_EQ(job->mStatus, kHXStatusOK);
    EXPECT_TRUE(job->mGradesWritten);
    // One query and one write: the grades of all photos travel in a single "apply_values".
    EXPECT_EQ(KVLinkTest::commandNames(*mHost, from), QStringList({"get_looks", "apply_values"}));
    ASSERT_EQ(job->mPhotos->count(), mAll.size());

    KVCullAnalysis* made = nullptr;
    ASSERT_EQ(job->createAnalysis(&made), kHXStatusOK);
    HXRef<KVCullAnalysis> analysis = HXRef<KVCullAnalysis>::adopt(made);
    EXPECT_EQ(analysis->mPhotos.get(), job->mPhotos.get());
    EXPECT_EQ(analysis->mAnalyzePath, HXQtPath(folder("Trip")));
    EXPECT_EQ(analysis->mVisualSimilarity, 1);
    EXPECT_EQ(analysis->mTimeBetweenPhotos, 60);
    EXPECT_EQ(analysis->mGroupIndex, 0);
    EXPECT_TRUE(analysis->mBlurryPhotos.empty());
    ASSERT_EQ(analysis->mGroups.size(), 2);
    // Every member of a group counts, not just the extras beyond the first: 2 groups of 2 photos
    // make 4.
    EXPECT_EQ(analysis->mDupesCount, 4);
    // Pooling the ids keeps the check independent of the order in which the groups are returned.
    QSet<QString> groupedIds;
    for (const KVFindSimilarResultsGroup* group : analysis->mGroups)
        for (const QString& id : group->ids)
            groupedIds.insert(id);
    for (const QStringList& pair : kGrouped)
        for (const QString& name : pair)
            EXPECT_TRUE(groupedIds.contains(mHost->photoIdForPath("Trip/" + name))) << name.toStdString();

    // Overwritten, not merged: the pick and the label go too.
    const KVCullGradeSettings grades;
    for (const QString& name : mAll) {
        SCOPED_TRACE(name.toStdString());
        const bool grouped = groupedIds.contains(mHost->photoIdForPath("Trip/" + name));
        const KVCullGrade& grade = grades[grouped ? KVCullGradeSettings::kDupes : KVCullGradeSettings::kSelect];
        EXPECT_EQ(hostGrade("Trip/" + name), std::make_tuple(grade.rating, grade.pickStatus, grade.colorNameForLabel));
        // A successful run updates the job's own records along with the host, so both must show
        // the same grade.
        const KVPhotoInfo* record = job->mPhotos->photoInfo(mHost->photoIdForPath("Trip/" + name));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->rating, grade.rating);
        EXPECT_EQ(record->color_label, grade.colorNameForLabel);
    }
    // The selects are the photos in no group: 7 - 4 = 3.
    EXPECT_EQ(analysis->selects().size(), size_t(kSingles.size()));
}

TEST_F(KVCullJobAnalyzeTest, HandedOverPhotoSetIsNotAskedForAgain)
{
    // Fetched before the command count is taken, so that only what the job itself sends is
    // compared.
    HXRef<KVPhotosResult> photos = folderPhotos("Trip");
    HXRef<KVCullJobAnalyze> job = makeJob(photos);
    // Differs from the default select rating of 4, so a 5 in the host shows that the job used its
    // own settings.
    job->mGradeSettings[KVCullGradeSettings::kSelect].rating = 5;
    const int from = int(mHost->receivedCommands().size());
    ASSERT_EQ(runJob(job.get()), kHXStatusOK);
    EXPECT_EQ(KVLinkTest::commandNames(*mHost, from), QStringList({"apply_values"}));
    EXPECT_EQ(job->mPhotos.get(), photos.get());
    EXPECT_EQ(std::get<0>(hostGrade("Trip/baboon.jpg")), 5);
}

TEST_F(KVCullJobAnalyzeTest, FailedApplyValuesIsSentAgainByTheNextRun)
{
    markEveryPhoto("Trip");
    HXRef<KVPhotosResult> photos = folderPhotos("Trip");
    // The reply is lost (a line that is not JSON): Kavora cannot tell whether the host took the
    // values.
    mHost->setFault("apply_values", fakelr::Fault::invalid().once());
    // The fault is armed for one command only: this job meets it, and the second job below gets a
    // normal reply.
    HXRef<KVCullJobAnalyze> failed = makeJob(photos);
    HXLogCapture capture;
    EXPECT_EQ(runJob(failed.get()), kHXStatusBadInput);
    EXPECT_GE(capture.countStatus(kHXStatusBadInput), 1);
    EXPECT_FALSE(failed->mGradesWritten);
    // The results exist, so the analysis is made, marked as not written; the records still hold
    // what the host holds.
    KVCullAnalysis* made = nullptr;
    ASSERT_EQ(failed->createAnalysis(&made), kHXStatusOK);
    HXRef<KVCullAnalysis> analysis = HXRef<KVCullAnalysis>::adopt(made);
    EXPECT_FALSE(analysis->mGradesWritten);
    // The records change only once the host has confirmed. Had they taken the new grades here,
    // they would claim values the host may not hold.
    for (const QString& id : photos->ids()) {
        EXPECT_EQ(photos->photoInfo(id)->rating, 1);
        EXPECT_EQ(photos->photoInfo(id)->color_label, QStringLiteral("purple"));
    }

    // The next run on the same photos sends every photo's grade again, and they land.
    HXRef<KVCullJobAnalyze> again = makeJob(photos);
    const int from = int(mHost->receivedCommands().size());
    ASSERT_EQ(runJob(again.get()), kHXStatusOK);
    const QList<QJsonObject> commands = mHost->receivedCommands().mid(from);
    ASSERT_EQ(commands.size(), 1);
    // All seven photos are sent, since none of the grades was confirmed.
    EXPECT_EQ(commands[0].value("photos").toArray().size(), mAll.size());
    EXPECT_TRUE(again->mGradesWritten);
    EXPECT_EQ(hostGrade("Trip/baboon.jpg"), std::make_tuple(4, 0, QString()));
    // With the default settings a grouped photo gets 3 and a select 4, both with pick status 0 and
    // no label.
    EXPECT_EQ(hostGrade("Trip/rubberwhale1.png"), std::make_tuple(3, 0, QString()));
}

TEST_F(KVCullJobAnalyzeTest, FailuresBeforeAnyResultLeaveNoAnalysis)
{
    // hostDown decides two things: the job gets no photo set, so it has to query the host, and
    // that query loses its connection.
    struct Row { const char* name; int kind; bool hostDown; int status; };
    const Row table[] = {{"unknown algorithm", 9, false, kHXStatusBadInput},
                         {"photo query fails", 2, true, kHXStatusClosed}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        HXRef<KVCullJobAnalyze> job = makeJob(row.hostDown ? HXRef<KVPhotosResult>() : folderPhotos("Trip"));
        job->mParams.kind = row.kind;
        if (row.hostDown)
            mHost->setFault("get_looks", fakelr::Fault::closing(fakelr::Socket::Reply).once());
        HXLogCapture capture;
        const int status = runJob(job.get());
        EXPECT_NE(status, kHXStatusOK);
        // The exact status is compared only while the host answers; a dropped connection just has
        // to end in something other than OK.
        if (!row.hostDown) {
            EXPECT_EQ(status, row.status);
        }
        EXPECT_FALSE(job->mResults);
        KVCullAnalysis* made = nullptr;
        // Without results createAnalysis refuses and leaves the caller's pointer null, unlike
        // after a failed write, where the results exist.
        EXPECT_EQ(job->createAnalysis(&made), kHXStatusBadInput);
        EXPECT_EQ(made, nullptr);
        EXPECT_GE(capture.events().size(), 1);
    }
}

TEST_F(KVCullJobAnalyzeTest, RunsOnTheBackgroundTaskManagerWithOneCompletion)
{
    HXBackgroundTaskMgr manager;
    ASSERT_EQ(manager.initialize(), kHXStatusOK);
    int client = 0;
    ASSERT_EQ(manager.makeClientID(client), kHXStatusOK);
    HXRef<KVCullJobAnalyze> job = makeJob();
    auto params = HXRef<HXBackgroundTaskMgrJobParams>::make();
    params->setTitle(QStringLiteral("Analyze"));
    params->setClientID(client);
    // Atomic because the callback may run on another thread than the one waiting below. The -1
    // keeps an unset status from passing for kHXStatusOK.
    std::atomic<int> completions{0};
    std::atomic<int> completed{-1};
    params->setCallback([&](IHXBackgroundTaskMgrImplementation* inJob, int inStatus, const QVector<HXBackgroundTaskProgressError>&) {
        EXPECT_EQ(inJob, job.get());
        // Stored before the counter goes up: the waiting thread reads the status as soon as it
        // sees a count of 1.
        completed = inStatus;
        ++completions;
    });
    int id = 0;
    ASSERT_EQ(manager.addJob(job.get(), params.get(), id), kHXStatusOK);
    ASSERT_TRUE(KVLinkTest::waitUntil([&] { return completions.load() == 1; }, 120000));
    EXPECT_EQ(completed.load(), kHXStatusOK);
    EXPECT_TRUE(job->mGradesWritten);
    EXPECT_EQ(std::get<0>(hostGrade("Trip/baboon.jpg")), 4);
    EXPECT_EQ(manager.shutdown(), kHXStatusOK);
    // Checked again after the shutdown, to catch a second completion that arrives once the wait
    // has ended.
    EXPECT_EQ(completions.load(), 1);
}
