// The faces job against the stand-in host: a real face exported, cropped and cached; the second
// request answered from the cache; a photo without faces; boxes on and beyond the edge; a crop
// missing from the cache, whose photo is done again without leaving its old crops; a video.

#include "Common/App/Cull/KVCullJobFaces.h"
#include "Common/App/Cull/KVFacesCache.h"

#include "HXCore/HXLog.h"
#include "HXQtCore/Inference/HXCoreMLFaceDetector.h"

#include "Support/KVCullTestSupport.h"
#include "Support/KVTestImages.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace KVCullTest;

namespace {

// Each test puts photos in the fixture's catalog, connects the link, opens a faces cache and then
// runs jobs through faces(), or by hand where a run must be set up differently. A run is judged by
// three things: the crops left in the job's mFaces, the number of export_photos commands the host
// received during it, and the face_ids list in the database. Runs of one test share the cache and
// the database, so what one run stores decides whether the next one exports. openCache() has to
// come before the first job, which is given mCache.
class KVCullJobFacesTest : public CullFixture {
protected:
    void SetUp() override
    {
        CullFixture::SetUp();
        // A missing file only leaves a null image here, so just the test that needs it is skipped.
        mAstronaut = QImage(QDir(KVTest::imagesDir()).filePath(QStringLiteral("astronaut.png")));
    }

    // The ASSERT leaves only this helper: a failed open is recorded, but the calling test goes on.
    void openCache()
    {
        mDataFolder = KVTest::makeTempDir(QStringLiteral("Kavora"));
        mCache = HXRef<KVFacesCache>::make();
        ASSERT_EQ(mCache->open(HXQtPath(mDataFolder), mDatabase.get()), kHXStatusOK);
    }

    // One Face job for the photo, run to its end: the faces it hands to the pane.
    std::vector<QImage> faces(const QString& inRelativePath, int* outExports = nullptr)
    {
        // A new job for each call: an earlier answer can come back only through the cache and the
        // database, not from the job itself.
        auto job = HXRef<KVCullJobFaces>::make();
        job->mPluginAPI = mLink.get();
        job->mDatabase = mDatabase.get();
        job->mPhotoID = mHost->photoIdForPath(inRelativePath);
        job->mFacesCache = mCache;
        // Exports are counted from this point, so a repeated request answered from the cache gives
        // 0 and not the 1 of the run before.
        const int from = int(mHost->receivedCommands().size());
        EXPECT_EQ(runJob(job.get()), kHXStatusOK);
        if (outExports)
            *outExports = int(KVLinkTest::commandNames(*mHost, from).count("export_photos"));
        return job->mFaces;
    }

    QStringList storedIds(const QString& inRelativePath)
    {
        QJsonDocument document;
        const KVDatabase::LookupResult found =
            mDatabase->readJson(KVDatabase::faceAnalysisKey(mHost->photoIdForPath(inRelativePath)), document);
        EXPECT_EQ(found.first, kHXStatusOK);
        QStringList ids;
        for (const QJsonValue& id : document.object().value("face_ids").toArray())
            ids.append(id.toString());
        return found.second ? ids : QStringList{"<none>"};
    }

    QImage mAstronaut;
    QString mDataFolder;
    HXRef<KVFacesCache> mCache;
};

} // namespace

TEST_F(KVCullJobFacesTest, RealFaceIsExportedCroppedCachedAndServedAgainWithoutExport)
{
    if (mAstronaut.isNull())
        GTEST_SKIP() << "astronaut.png absent from " << KVTest::imagesDir().toStdString();
    writePhoto("People/astronaut.png", mAstronaut, "PNG");
    connectLink();
    openCache();
    EXPECT_TRUE(QFileInfo(mDataFolder + "/FacesCache/Database.db").isDir());

    // Starts at -1, so a count that was never written cannot pass for "no export".
    int exports = -1;
    const std::vector<QImage> first = faces("People/astronaut.png", &exports);
    EXPECT_EQ(exports, 1);
    ASSERT_FALSE(first.empty());
    // The surest face comes first: a square crop round the astronaut's face, upper middle.
    const QImage crop = first.front();
    EXPECT_EQ(crop.width(), crop.height());
    EXPECT_GE(crop.width(), 80);
    EXPECT_LE(crop.width(), 140);
    const QStringList ids = storedIds("People/astronaut.png");
    EXPECT_EQ(ids.size(), int(first.size()));

    const std::vector<QImage> second = faces("People/astronaut.png", &exports);
    EXPECT_EQ(exports, 0);
    ASSERT_EQ(second.size(), first.size());
    // QImage's == also compares the pixel format, so both crops are brought to one format and only
    // their pixels decide.
    EXPECT_EQ(second.front().convertToFormat(QImage::Format_RGB32), crop.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(storedIds("People/astronaut.png"), ids);
}

TEST_F(KVCullJobFacesTest, PhotoWithoutFacesIsStoredEmptyAndNotExportedAgain)
{
    writePhoto("Plain/gradient.jpg", blurryImage(QSize(640, 480)));
    connectLink();
    openCache();
    int exports = -1;
    EXPECT_TRUE(faces("Plain/gradient.jpg", &exports).empty());
    EXPECT_EQ(exports, 1);
    // The stored empty list is what distinguishes "looked at, no faces" from "not looked at yet";
    // the second run relies on it.
    EXPECT_EQ(storedIds("Plain/gradient.jpg"), QStringList());
    EXPECT_TRUE(faces("Plain/gradient.jpg", &exports).empty());
    EXPECT_EQ(exports, 0);
}

TEST_F(KVCullJobFacesTest, BoxesOverAndBeyondTheEdge)
{
    writePhoto("Edge/photo.jpg", sharpImage(QSize(640, 480)));
    connectLink();
    openCache();
    useScriptedDetector();
    HXCoreMLFace inside, overEdge, outside;
    inside.box = QRectF(300, 200, 100, 80);     // a 100-pixel square round it
    overEdge.box = QRectF(-30, 100, 90, 90);    // cut at the left edge: 60 by 90
    outside.box = QRectF(700, 500, 50, 50);     // nothing of it in the photo
    // The script's key, 640, is the width of the photo written above.
    DetectorScript::shared().faces.insert(640, {inside, overEdge, outside});
    HXLogCapture capture;
    const std::vector<QImage> crops = faces("Edge/photo.jpg");
    ASSERT_EQ(crops.size(), 2u);
    // The 100 by 80 box keeps its centre (350, 240) and grows to its longer side, giving a square
    // from (300, 190).
    EXPECT_EQ(crops[0].size(), QSize(100, 100));
    // The cut comes after the squaring, so a crop at the edge need not be square: x runs from -30
    // to 60, of which 0 to 60 remains.
    EXPECT_EQ(crops[1].size(), QSize(60, 90));
    EXPECT_EQ(capture.countStatus(kHXStatusBadInput), 1);
    EXPECT_TRUE(capture.contains("outside the photo"));
    EXPECT_EQ(storedIds("Edge/photo.jpg").size(), 2);

    struct Row { QRectF box; QRect crop; };
    // First row: centre (20, 30) and side 40 give x 0 to 40 and y 10 to 50. Second: 80 by 80 from
    // (600, 440) is cut to 40 by 40 at the corner (640, 480). Third: nothing overlaps, so the
    // result is a default QRect.
    const Row table[] = {{{10, 10, 20, 40}, {0, 10, 40, 40}}, {{600, 440, 80, 80}, {600, 440, 40, 40}},
                         {{-100, -100, 50, 50}, {}}};
    for (const Row& row : table)
        EXPECT_EQ(KVCullJobFaces::cropRect(row.box, QRect(0, 0, 640, 480)), row.crop);
}

TEST_F(KVCullJobFacesTest, MissingCropIsMadeAgainAndTheListRewritten)
{
    writePhoto("Edge/photo.jpg", sharpImage(QSize(640, 480)));
    connectLink();
    openCache();
    useScriptedDetector();
    HXCoreMLFace one;
    one.box = QRectF(100, 100, 50, 50);
    DetectorScript::shared().faces.insert(640, {one});
    // A list one of whose crops the cache does not hold (the cache was damaged, or a write
    // never came); the other crop is there.
    const QString photo = mHost->photoIdForPath("Edge/photo.jpg");
    QImage kept(40, 40, QImage::Format_RGB32);
    kept.fill(Qt::red);
    HXImageRef keptImage = HXImageCreateWithQImage(kept);
    ASSERT_EQ(mCache->mImageCache->write(photo, QStringLiteral("kept"), keptImage), kHXStatusOK);
    HXImageRelease(keptImage);
    KVFaceAnalysis ghost;
    ghost.entries.emplace_back(QStringLiteral("kept"));
    // Only "kept" was written to the cache; this entry has no crop behind it.
    ghost.entries.emplace_back(QStringLiteral("ghost"));
    ASSERT_EQ(mDatabase->writeFaceAnalysis(photo, ghost), kHXStatusOK);

    int exports = -1;
    const std::vector<QImage> crops = faces("Edge/photo.jpg", &exports);
    EXPECT_EQ(exports, 1);
    // The surviving crop is not mixed into the answer: the one face comes from the new detection.
    ASSERT_EQ(crops.size(), 1u);
    const QStringList ids = storedIds("Edge/photo.jpg");
    ASSERT_EQ(ids.size(), 1);
    EXPECT_FALSE(ids.contains(QStringLiteral("ghost")) || ids.contains(QStringLiteral("kept")));
    // The crop of the old list is gone from the cache; the new one is there.
    HXImageRef image = nullptr;
    // If the old crop stayed, no list would name it any more and it would only take up space.
    EXPECT_EQ(mCache->mImageCache->readCopy(photo, QStringLiteral("kept"), &image), kHXStatusNotFound);
    ASSERT_EQ(mCache->mImageCache->readCopy(photo, ids.front(), &image), kHXStatusOK);
    HXImageRelease(image);
}

TEST_F(KVCullJobFacesTest, VideosAndEmptyIdsAreNotExported)
{
    writePhoto("Clips/clip.jpg", sharpImage(QSize(640, 480)));
    connectLink();
    openCache();
    const QString id = mHost->photoIdForPath("Clips/clip.jpg");
    // The file is an ordinary JPEG; the host's reply alone makes it a video.
    mHost->setReply("get_looks", QJsonObject{{"infos", QJsonArray{QJsonObject{{"uuid", id}, {"is_video", true}}}}});
    int exports = -1;
    EXPECT_TRUE(faces("Clips/clip.jpg", &exports).empty());
    EXPECT_EQ(exports, 0);
    // Nothing is stored for a video, unlike for a photo without faces.
    EXPECT_EQ(storedIds("Clips/clip.jpg"), QStringList{"<none>"});

    // This job gets neither a photo id nor a database, and must still end well without sending the
    // host any command.
    auto job = HXRef<KVCullJobFaces>::make();
    job->mPluginAPI = mLink.get();
    job->mFacesCache = mCache;
    const int from = int(mHost->receivedCommands().size());
    EXPECT_EQ(runJob(job.get()), kHXStatusOK);
    EXPECT_TRUE(KVLinkTest::commandNames(*mHost, from).isEmpty());
    EXPECT_EQ(job->workCount(), 1);
    job->cancel();
    EXPECT_TRUE(job->mCancelRequested);
    // This job records a cancel in mCancelRequested, and isCanceled() stays false.
    EXPECT_FALSE(job->isCanceled());
}

TEST_F(KVCullJobFacesTest, ExportTheHostNeverCompletesEndsOnCancel)
{
    writePhoto("Edge/photo.jpg", sharpImage(QSize(640, 480)));
    connectLink();
    openCache();
    // Set before the job starts, so that its export already meets the stall. faces() is no use
    // here, since it waits for the end and expects success.
    mHost->setFault("export_photos", fakelr::Fault::stalled());
    auto job = HXRef<KVCullJobFaces>::make();
    job->mPluginAPI = mLink.get();
    job->mDatabase = mDatabase.get();
    job->mPhotoID = mHost->photoIdForPath("Edge/photo.jpg");
    job->mFacesCache = mCache;
    JobRun run(job.get());
    // Cancelling only after the host has the command makes sure the job is stopped during the
    // export, not before it.
    ASSERT_TRUE(mHost->waitForCommand("export_photos", KVLinkTest::kWaitMs));
    run.cancel();
    EXPECT_EQ(run.finish(), kHXStatusCancelled);
    EXPECT_TRUE(job->mFaces.empty());
    // A cancelled run must not leave an empty list, or the next request would take the photo for
    // one without faces.
    EXPECT_EQ(storedIds("Edge/photo.jpg"), QStringList{"<none>"});
}
