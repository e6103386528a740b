// The blurry and closed-eyes job against the stand-in host with a scripted face detector: batches
// of 10, progress and reports, stored features, the grades and their precedence, photos it must
// leave alone, a cancel and failures midway, blur only without face detection; and once with the
// real detector on a real face.

#include "Common/App/Cull/KVCullCtrlr.h"
#include "Common/App/Cull/KVCullJobAnalyze2.h"
#include "Common/App/Cull/KVCullUtils.h"
#include "Common/App/Cull/KVPhotoFeatures.h"

#include "HXCore/HXLog.h"
#include "HXQtCore/Inference/HXCoreMLFaceDetector.h"

#include "Support/KVCullTestSupport.h"
#include "Support/KVFaceFixtures.h"
#include "Support/KVTestImages.h"

#include <QFile>
#include <QMutex>

#include <gtest/gtest.h>

using namespace KVCullTest;

namespace {

constexpr int kPhotos = 25;

// Photo i is 600 + 4 i pixels wide (the scripted detector tells them apart by that).
int widthOf(int inIndex) { return 600 + 4 * inIndex; }
QString nameOf(int inIndex) { return QStringLiteral("Shoot/IMG_%1.jpg").arg(inIndex, 4, 10, QLatin1Char('0')); }

class KVCullJobAnalyze2Test : public CullFixture {
protected:
    // The catalog's 25 photos: blurry ones are smooth gradients, the rest fine checkerboards.
    void writeShoot(const std::set<int>& inBlurry)
    {
        for (int i = 0; i < kPhotos; ++i) {
            const QSize size(widthOf(i), 400);
            writePhoto(nameOf(i), inBlurry.count(i) ? blurryImage(size) : sharpImage(size, i));
        }
    }
    void scriptEyesClosed(const std::set<int>& inClosed, const std::set<int>& inOpen = {})
    {
        for (int i : inClosed)
            DetectorScript::shared().faces.insert(widthOf(i), {face(widthOf(i), false)});
        for (int i : inOpen)
            DetectorScript::shared().faces.insert(widthOf(i), {face(widthOf(i), true)});
    }

    QString idOf(int inIndex) const { return mHost->photoIdForPath(nameOf(inIndex)); }
    std::set<QString> ids(const std::set<int>& inIndexes) const
    {
        std::set<QString> out;
        for (int i : inIndexes)
            out.insert(idOf(i));
        return out;
    }

    // A job over the folder's analysis, reporting to a controller whose reports are recorded.
    HXRef<KVCullJobAnalyze2> makeJob(const HXRef<KVPhotosResult>& inPhotos = {})
    {
        auto job = HXRef<KVCullJobAnalyze2>::make();
        job->mPluginAPI = mLink.get();
        job->mDatabase = mDatabase.get();
        job->mController = &mController;
        job->mAnalysis.mPhotos = inPhotos ? inPhotos : folderPhotos("Shoot");
        job->mAnalysis.mAnalyzePath = HXQtPath(folder("Shoot"));
        job->mAnalysis.setResults(HXRef<KVFindSimilarResults>::make());
        job->taskContext = HXRef<HXBackgroundTaskContext>::make();
        job->taskContext->stageProgress()->setObserver([this](const HXProgress::State& inState) {
            QMutexLocker lock(&mMutex);
            if (inState.inStage)
                mSteps.push_back(inState.step);
            else
                ++mStageEnds;
        });
        QObject::connect(&mController, &KVCullCtrlr::cullAnalyzeUpdate, &mController,
                         [this](KVCullAnalysis inAnalysis, bool inFinal) {
                             QMutexLocker lock(&mMutex);
                             EXPECT_FALSE(inFinal);
                             mReports.push_back(inAnalysis);
                         }, Qt::DirectConnection);
        return job;
    }

    KVPhotoFeatures stored(int inIndex, bool* outFound = nullptr)
    {
        KVPhotoFeatures features;
        const KVDatabase::LookupResult result = mDatabase->readPhotoFeatures(idOf(inIndex), features);
        EXPECT_EQ(result.first, kHXStatusOK);
        if (outFound)
            *outFound = result.second;
        return features;
    }
    int storedCount()
    {
        int count = 0;
        for (int i = 0; i < kPhotos; ++i) {
            bool found = false;
            stored(i, &found);
            count += found ? 1 : 0;
        }
        return count;
    }
    int exportCount(int inFrom) const { return int(KVLinkTest::commandNames(*mHost, inFrom).count("export_photos")); }

    KVCullCtrlr mController;
    QMutex mMutex;
    std::vector<qint64> mSteps;
    int mStageEnds = 0;
    std::vector<KVCullAnalysis> mReports;
};

} // namespace

TEST_F(KVCullJobAnalyze2Test, BatchesReportsStoredFeaturesAndGrades)
{
    writeShoot({3, 12, 21});
    connectLink();
    useScriptedDetector();
    scriptEyesClosed({3, 5, 14}, {0, 20});
    HXRef<KVCullJobAnalyze2> job = makeJob();
    EXPECT_EQ(job->workCount(), kPhotos);
    ASSERT_EQ(runJob(job.get()), kHXStatusOK);

    // Three batches: progress after each, three reports, the stage ended once.
    EXPECT_EQ(mSteps, (std::vector<qint64>{0, 20, 25, 25}));
    EXPECT_EQ(mStageEnds, 1);
    ASSERT_EQ(mReports.size(), 3u);
    // Each report follows its batch's processing, in the folder's order, so it holds that batch
    // and the ones before, whichever batch's detection ended first.
    EXPECT_EQ(mReports[0].mBlurryPhotos, ids({3}));
    EXPECT_EQ(mReports[0].mEyesClosed, ids({3, 5}));
    EXPECT_EQ(mReports[1].mBlurryPhotos, ids({3, 12}));
    EXPECT_EQ(mReports[1].mEyesClosed, ids({3, 5, 14}));
    EXPECT_EQ(mReports[2].mBlurryPhotos, ids({3, 12, 21}));
    EXPECT_EQ(mReports[2].mAnalyzePath, HXQtPath(folder("Shoot")));
    EXPECT_EQ(mReports[2].mPhotos.get(), job->mAnalysis.mPhotos.get());
    EXPECT_EQ(DetectorScript::shared().evaluations.load(), kPhotos);
    // The photos have no previews: each batch has the host export them a few at a time, so it
    // never holds more decoded photos than that, and each photo once.
    QStringList exported;
    for (const QJsonObject& command : mHost->receivedCommands()) {
        if (command.value("cmd").toString() != QLatin1String("export_photos"))
            continue;
        const QJsonArray asked = command.value("which_photos_desc").toObject().value("photo_ids").toArray();
        EXPECT_LE(asked.size(), KVCullJobAnalyze2::kPixelChunk);
        for (const QJsonValue& id : asked)
            exported.append(id.toString());
    }
    EXPECT_EQ(exported.size(), kPhotos);
    EXPECT_EQ(QSet<QString>(exported.cbegin(), exported.cend()).size(), kPhotos);

    EXPECT_EQ(job->mAnalysis.mBlurryPhotos, ids({3, 12, 21}));
    EXPECT_EQ(job->mAnalysis.mEyesClosed, ids({3, 5, 14}));
    EXPECT_TRUE(job->mAnalysis.mGradesWritten);
    for (int i = 0; i < kPhotos; ++i) {
        SCOPED_TRACE(i);
        bool found = false;
        const KVPhotoFeatures features = stored(i, &found);
        ASSERT_TRUE(found);
        EXPECT_TRUE(features.blurryChecked);
        EXPECT_TRUE(features.facesChecked);
        EXPECT_EQ(features.blurry, i == 3 || i == 12 || i == 21);
        // The scripted box (image pixels) comes back in the photo's pixels: the same here.
        if (i == 5) {
            ASSERT_EQ(features.faces.size(), 1u);
            EXPECT_FALSE(features.faces[0].eyesOpen);
            EXPECT_EQ(features.faces[0].box, face(widthOf(5), false).box);
        }
    }

    // Blurry wins over closed eyes; the rest keep what they had.
    const KVCullGradeSettings grades;
    for (int i = 0; i < kPhotos; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject photo = hostPhoto(nameOf(i));
        const KVPhotoInfo* record = job->mAnalysis.mPhotos->photoInfo(idOf(i));
        int expected = 0;
        QString label;
        if (i == 3 || i == 12 || i == 21) {
            expected = grades[KVCullGradeSettings::kBlurred].rating;
            label = grades[KVCullGradeSettings::kBlurred].colorNameForLabel;
        } else if (i == 5 || i == 14) {
            expected = grades[KVCullGradeSettings::kEyesClosed].rating;
            label = grades[KVCullGradeSettings::kEyesClosed].colorNameForLabel;
        }
        EXPECT_EQ(photo.value("rating").toInt(), expected);
        EXPECT_EQ(photo.value("color_label").toString(), label);
        EXPECT_EQ(record->rating, expected);
        EXPECT_EQ(record->color_label, label);
    }
}

TEST_F(KVCullJobAnalyze2Test, FaceBoxesAreStoredInTheFullSizePhotosPixels)
{
    // Photos larger than the job's 1200 pixels: the host exports them with the shorter side at
    // 1200, where the detector finds the faces; the store keeps them in the photo's own pixels.
    const struct {
        const char* name;
        QSize photo;
        int loadedWidth;   // the exported image's width, which the scripted detector answers to
        double scale;      // photo pixels per loaded pixel
    } table[] = {
        {"Large/landscape.jpg", {4000, 2400}, 2000, 2.0},
        {"Large/portrait.jpg", {1500, 2500}, 1200, 1.25},
    };
    for (const auto& row : table)
        writePhoto(row.name, sharpImage(row.photo));
    connectLink();
    useScriptedDetector();
    for (const auto& row : table)
        DetectorScript::shared().faces.insert(row.loadedWidth, {face(row.loadedWidth, false)});
    HXRef<KVCullJobAnalyze2> job = makeJob(folderPhotos("Large"));
    ASSERT_EQ(runJob(job.get()), kHXStatusOK);
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        KVPhotoFeatures features;
        const KVDatabase::LookupResult found =
            mDatabase->readPhotoFeatures(mHost->photoIdForPath(row.name), features);
        ASSERT_TRUE(found.second);
        ASSERT_EQ(features.faces.size(), 1u);
        const QRectF detected = face(row.loadedWidth, false).box;
        const QRectF box = features.faces[0].box;
        EXPECT_NEAR(box.x(), detected.x() * row.scale, 1.0);
        EXPECT_NEAR(box.y(), detected.y() * row.scale, 1.0);
        EXPECT_NEAR(box.width(), detected.width() * row.scale, 1.0);
        EXPECT_NEAR(box.height(), detected.height() * row.scale, 1.0);
        EXPECT_LE(box.right(), row.photo.width() + 1.0) << "inside the photo";
    }
}

TEST_F(KVCullJobAnalyze2Test, StoredFeaturesAreNotMeasuredAgainAndOnlyDifferencesAreSent)
{
    writeShoot({7});
    connectLink();
    useScriptedDetector();
    scriptEyesClosed({8});
    HXRef<KVPhotosResult> photos = folderPhotos("Shoot");
    ASSERT_EQ(runJob(makeJob(photos).get()), kHXStatusOK);
    ASSERT_EQ(storedCount(), kPhotos);

    // Lightroom's values changed for one graded photo since; a new run over the same photos
    // loads nothing, measures nothing, takes the sets from the store and sends that one photo.
    photos->photoInfo(idOf(8))->rating = 5;
    DetectorScript::shared().evaluations = 0;
    mReports.clear();
    const int from = int(mHost->receivedCommands().size());
    HXRef<KVCullJobAnalyze2> again = makeJob(photos);
    ASSERT_EQ(runJob(again.get()), kHXStatusOK);
    EXPECT_EQ(exportCount(from), 0);
    EXPECT_EQ(DetectorScript::shared().evaluations.load(), 0);
    EXPECT_TRUE(mReports.empty());
    EXPECT_EQ(again->mAnalysis.mBlurryPhotos, ids({7}));
    EXPECT_EQ(again->mAnalysis.mEyesClosed, ids({8}));
    const QList<QJsonObject> commands = mHost->receivedCommands().mid(from);
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].value("cmd").toString(), QStringLiteral("apply_values"));
    const QJsonArray sent = commands[0].value("photos").toArray();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject().value("photo_id").toString(), idOf(8));
    EXPECT_EQ(hostPhoto(nameOf(8)).value("rating").toInt(), 1);
}

TEST_F(KVCullJobAnalyze2Test, VideosMissingFilesAndFailedLoadsAreLeftAlone)
{
    writeShoot({2, 4, 6});
    connectLink();
    useScriptedDetector();
    HXRef<KVPhotosResult> photos = folderPhotos("Shoot");
    photos->photoInfo(idOf(2))->is_video = true;
    ASSERT_TRUE(QFile::remove(folder(nameOf(4))));
    // A file that no longer decodes: neither its preview nor Lightroom's export can be read.
    QFile broken(folder(nameOf(6)));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a photo any more");
    broken.close();

    HXRef<KVCullJobAnalyze2> job = makeJob(photos);
    ASSERT_EQ(runJob(job.get()), kHXStatusOK);
    for (int i : {2, 4, 6}) {
        bool found = true;
        stored(i, &found);
        EXPECT_FALSE(found) << i;
    }
    EXPECT_EQ(storedCount(), kPhotos - 3);
    EXPECT_TRUE(job->mAnalysis.mBlurryPhotos.empty());
    EXPECT_EQ(hostPhoto(nameOf(2)).value("rating").toInt(), 0);

    // The photo that failed to load is still pending for the next run; the others are not.
    HXRef<KVCullJobAnalyze2> next = makeJob(photos);
    const QStringList& all = photos->ids();
    EXPECT_EQ(next->collectPendingIds(std::vector<QString>(all.cbegin(), all.cend())), QStringList({idOf(6)}));
    // A batch naming a photo twice measures it once.
    std::vector<QString> twice = {idOf(6), idOf(6), idOf(1)};
    EXPECT_EQ(next->collectPendingIds(twice), QStringList({idOf(6)}));
}

TEST_F(KVCullJobAnalyze2Test, CancelMidwayKeepsEarlierBatchesAndLeavesNothingRunning)
{
    writeShoot({1, 15});
    connectLink();
    useScriptedDetector();
    scriptEyesClosed({2});
    DetectorScript::shared().blockWidth = widthOf(22);
    HXRef<KVCullJobAnalyze2> job = makeJob();
    JobRun run(job.get());
    // Batch 3's detection waits in the detector; once batch 1 is reported, cancel as the task
    // manager does. The batches load and are measured at once, so the cancel may find batch 2
    // done or may empty what its tasks were still measuring.
    ASSERT_TRUE(KVLinkTest::waitUntil(
        [this] {
            QMutexLocker lock(&mMutex);
            return DetectorScript::shared().blocking.load() && !mReports.empty();
        },
        60000));
    run.cancel();
    EXPECT_EQ(run.finish(), kHXStatusCancelled);

    for (int i = 0; i < kPhotos; ++i) {
        bool found = false;
        const KVPhotoFeatures features = stored(i, &found);
        if (i < 10) {
            EXPECT_TRUE(found && features.blurryChecked && features.facesChecked) << i;
        } else if (i >= 20) {
            EXPECT_FALSE(found) << i;
        }
    }
    EXPECT_EQ(job->mAnalysis.mBlurryPhotos.count(idOf(1)), 1u);
    EXPECT_LE(job->mAnalysis.mBlurryPhotos.size(), 2u);
    EXPECT_EQ(job->mAnalysis.mEyesClosed, ids({2}));
    EXPECT_EQ(mStageEnds, 0);
    EXPECT_EQ(hostPhoto(nameOf(1)).value("color_label").toString(), QStringLiteral("red"));
}

TEST_F(KVCullJobAnalyze2Test, FailuresMidwayKeepWhatEarlierBatchesFound)
{
    writeShoot({0, 11});
    connectLink();
    useScriptedDetector();
    HXRef<KVPhotosResult> photos = folderPhotos("Shoot");
    QHash<QString, QString> files;
    for (const QString& id : photos->ids())
        files.insert(id, photos->photoInfo(id)->path.path());
    // The export of the second batch names a file outside the export folder, which the pixel
    // loader refuses; the other batches' exports deliver the photos. The batches load at once,
    // so their exports reach the host in any order: the run ends at the second batch all the
    // same, the first stays stored and the third, loaded meanwhile, is dropped.
    const QString refusedId = idOf(11);
    mHost->setReplyHandler("export_photos", [&files, refusedId](const QJsonObject& inRequest) {
        const QString dir = inRequest.value("export_settings").toObject().value("folder").toString();
        const QJsonArray asked = inRequest.value("which_photos_desc").toObject().value("photo_ids").toArray();
        const bool refused = asked.contains(refusedId);
        QJsonArray results;
        for (const QJsonValue& id : asked) {
            QString path = files.value(id.toString());
            if (!refused) {
                const QString copy = QDir(dir).filePath(QFileInfo(path).fileName());
                QFile::copy(path, copy);
                path = copy;
            }
            results.append(QJsonObject{{"path", path}, {"photoID", id}});
        }
        return QJsonValue(QJsonObject{{"results", results}});
    });
    HXLogCapture capture;
    HXRef<KVCullJobAnalyze2> refused = makeJob(photos);
    EXPECT_EQ(runJob(refused.get()), kHXStatusBadInput);
    EXPECT_TRUE(capture.contains(QStringLiteral("outside the export folder")));
    EXPECT_EQ(storedCount(), 10);
    bool found = true;
    stored(21, &found);
    EXPECT_FALSE(found) << "a batch after the failed one";
    EXPECT_EQ(refused->mAnalysis.mBlurryPhotos, ids({0}));
    EXPECT_EQ(hostPhoto(nameOf(0)).value("color_label").toString(), QStringLiteral("red"));
    EXPECT_EQ(mStageEnds, 0);
    EXPECT_TRUE(QFileInfo::exists(files.value(idOf(11))));   // the outside file is left alone

    // The detector fails on a photo of batch 2 (batch 1 is stored and not loaded again): the run
    // ends with its status when it processes that batch; nothing of batches 2 and 3 is stored.
    mHost->clearReply("export_photos");
    DetectorScript::shared().failWidth = widthOf(12);
    capture.clear();
    HXRef<KVCullJobAnalyze2> failing = makeJob(photos);
    EXPECT_EQ(runJob(failing.get()), kHXStatusOpenCVFailure);
    EXPECT_GE(capture.countStatus(kHXStatusOpenCVFailure), 1);
    EXPECT_EQ(storedCount(), 10);
    EXPECT_EQ(failing->mAnalysis.mBlurryPhotos, ids({0}));
}

TEST_F(KVCullJobAnalyze2Test, VerdictsOfTheOlderBlurMeasureAreMeasuredAgainOnceAndKeepTheirFaces)
{
    writeShoot({9});
    connectLink();
    useScriptedDetector();   // it finds no face in any photo
    HXRef<KVPhotosResult> photos = folderPhotos("Shoot");
    // Records as the older measure left them (no "blur_measure"): sharp photo 4 called blurry
    // with a face whose eyes are closed, blurry photo 9 called sharp; the others never measured.
    QVariantMap closed;
    ASSERT_EQ(face(widthOf(4), false).createInfo(closed), kHXStatusOK);
    const auto storeOld = [&](int inIndex, bool inBlurry, const QVariantList& inFaces) {
        ASSERT_EQ(mDatabase->writePropertyList(KVDatabase::photoFeaturesKey(idOf(inIndex)),
                                               QVariantMap{{"version", 1}, {"blurry_checked", true}, {"blurry", inBlurry},
                                                           {"faces_checked", true}, {"faces", inFaces}}),
                  kHXStatusOK);
    };
    storeOld(4, true, {closed});
    storeOld(9, false, {});

    HXRef<KVCullJobAnalyze2> job = makeJob(photos);
    ASSERT_EQ(runJob(job.get()), kHXStatusOK);
    EXPECT_EQ(job->mAnalysis.mBlurryPhotos, ids({9}));
    EXPECT_EQ(job->mAnalysis.mEyesClosed, ids({4}));   // the stored face verdict stands
    for (int i : {4, 9}) {
        SCOPED_TRACE(i);
        const KVPhotoFeatures features = stored(i);
        EXPECT_TRUE(features.blurryChecked);
        EXPECT_EQ(features.blurry, i == 9);
        EXPECT_EQ(features.blurMeasure, KVCullUtils::kBlurMeasure);
    }
    ASSERT_EQ(stored(4).faces.size(), 1u);
    EXPECT_FALSE(stored(4).faces[0].eyesOpen);
    EXPECT_EQ(hostPhoto(nameOf(4)).value("color_label").toString(),
              KVCullGradeSettings()[KVCullGradeSettings::kEyesClosed].colorNameForLabel);

    // Once: the next run finds today's verdicts and loads nothing.
    const int from = int(mHost->receivedCommands().size());
    DetectorScript::shared().evaluations = 0;
    HXRef<KVCullJobAnalyze2> again = makeJob(photos);
    ASSERT_EQ(runJob(again.get()), kHXStatusOK);
    EXPECT_EQ(exportCount(from), 0);
    EXPECT_EQ(DetectorScript::shared().evaluations.load(), 0);
    EXPECT_EQ(again->mAnalysis.mBlurryPhotos, ids({9}));
    EXPECT_EQ(again->mAnalysis.mEyesClosed, ids({4}));
}

TEST_F(KVCullJobAnalyze2Test, WithoutFaceDetectionOnlyBlurIsMeasured)
{
    writeShoot({9});
    connectLink();
    // The real detector without its landmark model.
    HXCoreMLFaceDetector::setLandmarkModelPath(KVTest::makeTempDir() + QStringLiteral("/missing.dat"));
    HXLogCapture capture;
    HXRef<KVCullJobAnalyze2> job = makeJob();
    const int status = runJob(job.get());
    HXCoreMLFaceDetector::setLandmarkModelPath(QString());
    ASSERT_EQ(status, kHXStatusOK);
    EXPECT_GE(capture.countStatus(kHXStatusNotFound), 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("measuring blur only")));
    EXPECT_EQ(job->mAnalysis.mBlurryPhotos, ids({9}));
    const KVPhotoFeatures features = stored(9);
    EXPECT_TRUE(features.blurryChecked);
    EXPECT_FALSE(features.facesChecked);   // still pending for faces
}

TEST_F(KVCullJobAnalyze2Test, RealDetectorFlagsPaintedShutEyesOnly)
{
    const QImage astronaut(QDir(KVTest::imagesDir()).filePath(QStringLiteral("astronaut.png")));
    if (astronaut.isNull())
        GTEST_SKIP() << "astronaut.png absent from " << KVTest::imagesDir().toStdString();
    if (HXCoreMLFaceDetector::loadLandmarkModel() != kHXStatusOK)
        GTEST_SKIP() << "no landmark model";
    // Find the face once to paint its eyes shut; both photos then go through the job.
    HXImageRef image = HXImageCreateWithQImage(astronaut);
    std::vector<std::vector<HXCoreMLFace>> found;
    ASSERT_EQ(HXCoreMLFaceDetectionPipeline({image}, 1, nullptr, kHXCoreMLFaceFeatureBoxesAndEyeState, &found), kHXStatusOK);
    HXImageRelease(image);
    ASSERT_FALSE(found.front().empty());   // the face first, surest; a weak one on the suit may follow
    writePhoto("People/open.png", astronaut, "PNG");
    writePhoto("People/shut.png", KVTest::paintEyesShut(astronaut, found.front().front()), "PNG");
    connectLink();

    auto job = HXRef<KVCullJobAnalyze2>::make();
    job->mPluginAPI = mLink.get();
    job->mDatabase = mDatabase.get();
    job->mAnalysis.mPhotos = folderPhotos("People");
    ASSERT_EQ(runJob(job.get()), kHXStatusOK);
    const QString shut = mHost->photoIdForPath("People/shut.png");
    EXPECT_EQ(job->mAnalysis.mEyesClosed, std::set<QString>({shut}));
    KVPhotoFeatures features;
    ASSERT_EQ(mDatabase->readPhotoFeatures(mHost->photoIdForPath("People/open.png"), features),
              (KVDatabase::LookupResult{0, true}));
    ASSERT_FALSE(features.faces.empty());
    EXPECT_TRUE(features.faces[0].eyesOpen);
    EXPECT_GT(features.faces[0].eyeAspectRatio, HXCoreMLFaceDetector::kEyesClosedAspectRatio);
    // The box is in the photo's own pixels (the loaded image is the photo at full size here).
    EXPECT_TRUE(QRectF(0, 0, 512, 512).contains(features.faces[0].box.center()));
}
