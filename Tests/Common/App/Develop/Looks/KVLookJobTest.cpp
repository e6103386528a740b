/*
 * Runs the learn and apply jobs against the host and checks what they store, send and report. A
 * learn job takes photos from the host and puts an embedding and a settings text for each into a
 * look; an apply job finds the nearest stored entry for each photo and sends the texts in one
 * "apply_look" command. The order of setup matters: photos are written before the host starts, and
 * some are deleted afterwards, so the host still lists a photo that can no longer be read. Such
 * photos end up in the job's error list while run() itself succeeds.
 */
#include "KVLookTestSupport.h"

#include "Common/App/Develop/Looks/KVApplyLookJob.h"
#include "Common/App/Develop/Looks/KVLearnLookJob.h"

namespace {

using KVLookTest::lookText;

// The jobs run here on a worker thread of the test, as the task manager would run them.
class KVLookJobTest : public KVLookTest::LookFixture {
protected:
    // The folder is made first because the fixture's SetUp() removes it. Opening the same name
    // twice gives two handles on one file.
    HXRef<KVLookDBInfo> openLook(const QString& inName, bool inReadOnly)
    {
        QDir().mkpath(looksFolder());
        auto look = HXRef<KVLookDBInfo>::make(HXQtPath(looksFolder() + "/" + inName + ".db"), inReadOnly);
        EXPECT_EQ(look->open(), kHXStatusOK);
        return look;
    }
    HXRef<KVLearnLookJob> learnJob(KVLookDBInfo* inLook)
    {
        // The photo result starts out empty. Which photos to learn from is told by mWhichPhotos,
        // which the tests set before run().
        auto job = HXRef<KVLearnLookJob>::make(inLook, HXRef<KVPhotosResult>::make().get());
        job->mPluginAPI = mLink.get();
        return job;
    }
    HXRef<KVApplyLookJob> applyJob(KVLookDBInfo* inLook, const QStringList& inIds)
    {
        KVWhichPhotosDesc desc;
        desc.which_photos = KVWhichPhotosDesc::kPhotoIds;
        desc.photo_ids = inIds;
        auto selected = HXRef<KVSelectedPhotosResult>::make();
        // The photo details are fetched here, on the calling thread and before the job exists, so
        // the job starts with its list of photos already complete.
        EXPECT_EQ(mLink->getPhotosInfo(desc, selected.get()), kHXStatusOK);
        return HXRef<KVApplyLookJob>::make(inLook, selected.get(), mLink.get());
    }
    QString pathOf(const QString& inId) const { return mHost->photoInfo(inId).value("path").toString(); }
};

// Each photo that cannot be learned is one line of the job's error list, in the form
// "<what failed> - <status> - <path>", and the others are stored.
TEST_F(KVLookJobTest, LearnRecordsEachPhotoItCannotLearnAndStoresTheRest)
{
    addGeneratedPhotos("Folder", 3);
    // At 4 x 4 pixels this photo can be read, but inference fails on it. That gives a different
    // error from the deleted file below, which fails one step earlier, at the preview.
    addPhoto("Folder/tiny.png", KVLookTest::generatedPhoto(9, 4, 4));
    addPhoto("Folder/gone.jpg", KVLookTest::generatedPhoto(10));
    connectLink();
    ASSERT_TRUE(activate("Folder"));
    develop(photosIn("Folder"), {{"SplitToningShadowHue", 200}});
    // Deleted only after the host has started and the settings were applied, so the photo is still
    // part of the folder.
    ASSERT_TRUE(QFile::remove(catalogFolder() + "/Folder/gone.jpg"));
    HXRef<KVLookDBInfo> look = openLook("Learned", false);
    HXRef<KVLearnLookJob> job = learnJob(look.get());
    job->mWhichPhotos = KVWhichPhotosDesc::kCurrentFolder;

    EXPECT_EQ(KVLinkTest::onWorker([&] { return job->run(); }), kHXStatusOK);
    // Failed photos count as work too: three generated ones, the tiny one and the deleted one make
    // 5, of which 3 are stored.
    EXPECT_EQ(job->workCount(), 5);
    EXPECT_EQ(look->database()->count(), 3);
    QStringList errors = job->errorListCopy();
    // Sorted so that the comparison does not depend on the order in which the photos were worked
    // on.
    errors.sort();
    EXPECT_EQ(errors, (QStringList{
                          "Learn look inference failed - 1006 - " + pathOf(mHost->photoIdForPath("Folder/tiny.png")),
                          "Learn preview generation failed - 1016 - " + pathOf(mHost->photoIdForPath("Folder/gone.jpg")),
                      }));
    // What was stored is the host's settings text of each photo.
    std::vector<QByteArray> values;
    look->database()->forEachValue([&values](const QByteArray&, const QByteArray& inValue) {
        values.push_back(inValue);
        // Returning 0 lets the walk go on to the next entry; the size check below relies on having
        // seen all three.
        return 0;
    });
    ASSERT_EQ(values.size(), 3u);
    const QJsonObject stored = QJsonDocument::fromJson(values[0]).object();
    // The stored text holds the full set of 69 look settings, not just the one that develop()
    // changed.
    EXPECT_EQ(stored.size(), 69);
    EXPECT_EQ(stored.value("SplitToningShadowHue").toDouble(), 200);
}

TEST_F(KVLookJobTest, LearnFromNoPhotosStoresNothingAndSucceeds)
{
    // The catalog does have photos, so storing nothing follows from the empty selection and not
    // from an empty catalog.
    addGeneratedPhotos("Full", 2);
    QDir().mkpath(catalogFolder() + "/Empty");
    connectLink();
    ASSERT_TRUE(mHost->setSelectedPhotos({}));
    HXRef<KVLookDBInfo> look = openLook("Nothing", false);
    HXRef<KVLearnLookJob> job = learnJob(look.get());
    job->mWhichPhotos = KVWhichPhotosDesc::kSelectedPhotos;
    EXPECT_EQ(KVLinkTest::onWorker([&] { return job->run(); }), kHXStatusOK);
    EXPECT_EQ(look->database()->count(), 0);
    EXPECT_TRUE(job->errorListCopy().isEmpty());
    // A look open read-only is not learned into.
    HXRef<KVLookDBInfo> readOnly = openLook("Nothing", true);
    // A second handle on the same file, this time read-only: run() must return an error status
    // instead of success with nothing stored.
    EXPECT_EQ(KVLinkTest::onWorker([&] { return learnJob(readOnly.get())->run(); }), kHXStatusBadInput);
}

// Two photos nearest to the same stored photo both get its text; photos whose previews fail
// get nothing, and the command still goes out, empty when nothing is left.
TEST_F(KVLookJobTest, ApplySendsTheNearestTextOfEachPhotoAndNothingForPhotosItCannotRead)
{
    addPhoto("Folder/a.jpg", KVLookTest::generatedPhoto(1));
    // The mirror image of the first photo: another file with other pixels, yet it must get the
    // same stored text.
    addPhoto("Folder/b.jpg", KVLookTest::generatedPhoto(1).mirrored(true, false));
    addPhoto("Folder/c.jpg", KVLookTest::generatedPhoto(2));
    connectLink();
    const QString a = mHost->photoIdForPath("Folder/a.jpg"), b = mHost->photoIdForPath("Folder/b.jpg"),
                  c = mHost->photoIdForPath("Folder/c.jpg");
    // One stored photo, far from all of them: the nearest is taken however far it is.
    HXRef<KVLookDBInfo> look = openLook("One", false);
    const QByteArray text = lookText({{"GrainAmount", 25}});
    std::vector<float> far(static_cast<size_t>(KVLookDBInfo::kEmbeddingLength), 0.0f);
    // A single 1 among zeros gives a valid direction that was not computed from a photo.
    far[639] = 1.0f;
    ASSERT_EQ(look->database()->put(HXCoreMLTensor(HXCoreMLShape{1, KVLookDBInfo::kEmbeddingLength}, far),
                                    reinterpret_cast<const unsigned char*>("stored"), 6,
                                    reinterpret_cast<const unsigned char*>(text.constData()), quint64(text.size())),
              kHXStatusOK);
    // The entry had to be written through a writable handle; the job then searches the same look
    // read-only.
    ASSERT_EQ(look->setReadOnly(true), kHXStatusOK);
    ASSERT_TRUE(QFile::remove(catalogFolder() + "/Folder/c.jpg"));

    HXRef<KVApplyLookJob> job = applyJob(look.get(), {a, b, c});
    // Taken after applyJob(), which already talks to the host, so that only commands sent by run()
    // are counted.
    const int from = int(mHost->receivedCommands().size());
    EXPECT_EQ(KVLinkTest::onWorker([&] { return job->run(); }), kHXStatusOK);
    EXPECT_EQ(job->workCount(), 3);
    EXPECT_EQ(job->errorListCopy(), QStringList{"Apply look preview generation failed - 1016 - " + pathOf(c)});
    QStringList ids;
    const KVApplyLookInfo sent = job->applyInfoCopy();
    for (const auto& pair : sent.looks()) {
        ids.append(pair.first);
        EXPECT_EQ(pair.second.toUtf8(), text);
    }
    ids.sort();
    QStringList expected{a, b};
    expected.sort();
    EXPECT_EQ(ids, expected);
    // Both texts travel in one command, not in one command per photo.
    EXPECT_EQ(KVLinkTest::commandNames(*mHost, from), QStringList{"apply_look"});
    // The host has merged the text into the photo's settings, so the value 25 made the whole way
    // from the look file.
    EXPECT_EQ(mHost->photoState(a).value("develop_settings").toObject().value("GrainAmount").toDouble(), 25);

    // Nothing readable at all: an empty "apply_look".
    HXRef<KVApplyLookJob> none = applyJob(look.get(), {c});
    EXPECT_EQ(KVLinkTest::onWorker([&] { return none->run(); }), kHXStatusOK);
    // The earlier "apply_look" carried two photos, so an empty list here can only come from a
    // second command.
    EXPECT_TRUE(lastCommand("apply_look").value("look_info").toArray().isEmpty());
}

TEST_F(KVLookJobTest, ACancelledJobStopsAndSendsNothing)
{
    addGeneratedPhotos("Folder", 2);
    connectLink();
    HXRef<KVLookDBInfo> look = openLook("Stopped", false);
    HXRef<KVApplyLookJob> job = applyJob(look.get(), photosIn("Folder"));
    // Cancelled before run() starts, so the result does not depend on timing. Being cancelled is
    // told by the status and adds nothing to the error list.
    job->cancel();
    const int from = int(mHost->receivedCommands().size());
    EXPECT_EQ(KVLinkTest::onWorker([&] { return job->run(); }), kHXStatusCancelled);
    EXPECT_TRUE(KVLinkTest::commandNames(*mHost, from).isEmpty());
    EXPECT_TRUE(job->errorListCopy().isEmpty());
}

} // namespace
