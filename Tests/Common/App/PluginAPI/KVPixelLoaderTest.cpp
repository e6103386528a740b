// The pixel loader over real files: embedded previews read through the image layer, the export
// path through the stand-in host, and the export folder's confinement.

#include "Support/KVLinkTestSupport.h"
#include "Support/KVExifTestSupport.h"

#include "Common/App/Support/KVPixelLoader.h"

#include "HXCore/HXLog.h"
#include "HXEffects/HXEffects.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>

using namespace KVLinkTest;

namespace {

// A JPEG photo of inSize; with a non-empty inThumb it carries an EXIF thumbnail of that size.
bool writePhoto(const QString& inPath, const QSize& inSize, const QSize& inThumb = QSize())
{
    // The photo and its thumbnail get clearly different colours, red 120 here against red 200 in
    // the thumbnail, so a test can tell from one pixel which of the two the loader read.
    QImage image(inSize, QImage::Format_RGB32);
    image.fill(QColor(120, 160, 200));
    // The photo has to be on disk first, because the preview is then embedded into the file at
    // this path.
    if (!image.save(inPath, "JPEG", 80))
        return false;
    // A default QSize is -1 x -1 and counts as empty, so leaving inThumb out, or passing QSize(),
    // gives a photo with no preview at all.
    if (inThumb.isEmpty())
        return true;
    QImage thumb(inThumb, QImage::Format_RGB32);
    thumb.fill(QColor(200, 100, 50));
    return KVTest::embedPreview(inPath, thumb, 60);
}

class KVPixelLoaderTest : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        mFolder = KVTest::makeTempDir(QStringLiteral("photos"));
        mOutside = KVTest::makeTempDir(QStringLiteral("outside"));
    }

    // A photo record of the loader's set, with its file written as asked.
    void addPhoto(const QString& inId, const QSize& inThumb, const QSize& inSize = QSize(400, 300))
    {
        const QString path = mFolder + "/" + inId + ".jpg";
        // A failed assertion returns from this helper alone: the record is not added, and the test
        // body carries on with its next line.
        ASSERT_TRUE(writePhoto(path, inSize, inThumb));
        addRecord(inId, path, inSize);
    }
    // Writes no file, so a test can point a record at a missing file, at junk, or at a path that
    // does not matter because the pixels come from the export.
    void addRecord(const QString& inId, const QString& inPath, const QSize& inSize = QSize(400, 300))
    {
        HXRef<KVPhotoInfo> photo = HXRef<KVPhotoInfo>::make();
        photo->setUuid(inId);
        photo->path.setPath(inPath);
        photo->dimensions = inSize;
        mLoader.photos.add(photo.get());
        mLoader.ids.append(inId);
    }

    // The host answers "export_photos" by writing one 300 x 200 JPEG per asked id into the
    // folder it was given, except where inPaths names another file for an id.
    void answerExports(const QHash<QString, QString>& inPaths = {}, const QStringList& inSkip = {})
    {
        // The handler runs later, when the command arrives, so it keeps its own copies of inPaths
        // and inSkip; references to the arguments would dangle once this function has returned.
        mHost->setReplyHandler("export_photos", [this, inPaths, inSkip](const QJsonObject& inRequest) {
            const QString folder = inRequest.value("export_settings").toObject().value("folder").toString();
            mExportFolder = folder;
            QJsonArray results;
            for (const QJsonValue& id : inRequest.value("which_photos_desc").toObject().value("photo_ids").toArray()) {
                // A skipped id gets neither a file nor a result entry, yet the reply as a whole
                // still succeeds.
                if (inSkip.contains(id.toString()))
                    continue;
                QString path = inPaths.value(id.toString());
                if (path.isEmpty()) {
                    path = folder + "/" + id.toString() + ".jpg";
                    QImage image(300, 200, QImage::Format_RGB32);
                    image.fill(Qt::green);
                    image.save(path, "JPEG");
                }
                // Paths supplied through inPaths are recorded here too, so a test that uses them
                // must leave them out when it checks that the exported files were deleted.
                mExported.append(path);
                results.append(QJsonObject{{"photoID", id.toString()}, {"path", path}});
            }
            return QJsonValue(QJsonObject{{"results", results}});
        });
    }

    // load() blocks while it waits for the host, and the link's messages are dispatched by the GUI
    // thread's event loop, so the call goes to a worker thread. The worker is joined before
    // onWorker returns, so nothing writes to the result any more when it is read. The lambda's 0
    // is a placeholder: the outcome to check is the status inside the result.
    KVPixelLoaderResult run()
    {
        KVPixelLoaderResult result;
        onWorker([&] {
            result = mLoader.load();
            return 0;
        });
        return result;
    }
    // A count of zero after a run shows that no export was requested from the host.
    int exportCount() const
    {
        int count = 0;
        for (const QJsonObject& c : mHost->receivedCommands())
            count += c.value("cmd").toString() == "export_photos" ? 1 : 0;
        return count;
    }

    QString mFolder;
    QString mOutside;
    KVPixelLoader mLoader;
    QString mExportFolder;        // written on the host thread, read after the export
    QStringList mExported;
};

} // namespace

TEST(KVPixelLoaderSizeTest, TargetSizeBringsTheShorterSideToTheLimit)
{
    // For 6000 x 4000 the shorter side is 4000, the scale is 1200 / 4000 = 0.3, and the target is
    // 1800 x 1200. A photo already within the limit, such as 800 x 600, is never enlarged, and an
    // unknown size of 0 x 0 comes back unchanged instead of leading to a division by zero.
    const struct {
        QSize photo;
        int limit;
        QSize target;
    } table[] = {
        {{6000, 4000}, 1200, {1800, 1200}},
        {{4000, 6000}, 1200, {1200, 1800}},
        {{800, 600}, 1200, {800, 600}},
        {{0, 0}, 1200, {0, 0}},
        {{1201, 1201}, 1200, {1200, 1200}},
    };
    for (const auto& row : table)
        EXPECT_EQ(KVPixelLoader::targetSize(row.photo, row.limit), row.target) << row.photo.width() << "x" << row.photo.height();
}

TEST_F(KVPixelLoaderTest, LargeEnoughPreviewsServeTheRunWithoutLightroom)
{
    connectLink();
    // Each preview's shorter side is 150, above the limit of 100 set below, so all three qualify
    // for the fast path.
    for (const char* id : {"a", "b", "c"})
        addPhoto(id, QSize(200, 150));
    mLoader.link = mLink.get();
    mLoader.fastExtract = true;
    mLoader.sizeLimit = 100;
    mLoader.logTiming = true;
    // The capture has to exist before the run, since the timing line checked below is logged while
    // loading.
    HXLogCapture log;
    const KVPixelLoaderResult result = run();
    EXPECT_EQ(result.status, kHXStatusOK);
    EXPECT_TRUE(result.fastPathUsed);
    EXPECT_TRUE(result.leftovers.isEmpty());
    EXPECT_TRUE(result.errors.isEmpty());
    ASSERT_EQ(result.images.size(), 3);
    // The preview, brought down to the target (shorter side 100), in the preview's colours.
    const QImage a = result.images.value("a").qimage();
    // 200 x 150 scaled by 100 / 150 gives 133.3 x 100, which is stored as 133 x 100.
    EXPECT_EQ(a.size(), QSize(133, 100));
    // The preview was filled with red 200 and the photo with red 120. The threshold between them
    // leaves room for JPEG loss and still proves that the preview was used.
    EXPECT_GT(qRed(a.pixel(50, 50)), 150);
    EXPECT_EQ(exportCount(), 0);
    EXPECT_TRUE(log.contains("KVPixelLoader::loadFastExtract 3 "));

    // Each image entry owns one reference: the result's alone, one more for each copy.
    HXImageRef image = result.images.value("a").image();
    // image() hands out the pointer without adding a reference, and the temporary entry returned
    // by value() has already released its own. The pointer therefore stays valid only as long as
    // result holds the entry.
    EXPECT_EQ(HXImageGetRetainCount(image), 1);
    {
        const KVPixelLoaderImage copy(result.images.value("a"));
        EXPECT_EQ(HXImageGetRetainCount(image), 2);
        EXPECT_EQ(copy.image(), image);
    }
    EXPECT_EQ(HXImageGetRetainCount(image), 1);
}

TEST_F(KVPixelLoaderTest, PhotosWithoutLargeEnoughPreviewsSendTheWholeListToTheExport)
{
    connectLink();
    answerExports();
    addPhoto("good1", QSize(200, 150));
    // The shorter side of 60 is below the limit of 100, so this preview is rejected just like a
    // missing one.
    addPhoto("small", QSize(80, 60));
    addPhoto("none", QSize());
    addPhoto("good2", QSize(200, 150));
    mLoader.link = mLink.get();
    mLoader.fastExtract = true;
    mLoader.sizeLimit = 100;
    mLoader.resizeLongEdge = true;
    const KVPixelLoaderResult result = run();
    EXPECT_EQ(result.status, kHXStatusOK);
    EXPECT_FALSE(result.fastPathUsed);
    // Leftovers keep the order in which the photos were added.
    EXPECT_EQ(result.leftovers, QStringList({"small", "none"}));
    ASSERT_EQ(result.images.size(), 4);
    // The previews stay; the others come from the exported files.
    EXPECT_EQ(result.images.value("good1").qimage().size(), QSize(133, 100));
    // The exported image keeps the 300 x 200 the host wrote, although the limit is 100: on this
    // path the limit travels to the host as max_size, and the loader does not scale the file
    // again.
    EXPECT_EQ(result.images.value("small").qimage().size(), QSize(300, 200));
    EXPECT_EQ(result.images.value("none").qimage().size(), QSize(300, 200));

    ASSERT_EQ(exportCount(), 1);
    const QJsonObject request = mHost->receivedCommands().last();
    EXPECT_EQ(request.value("which_photos_desc").toObject().value("which_photos").toInt(), 6);
    // All four ids are requested although two previews were good enough; the host therefore also
    // writes files for good1 and good2, and those must be deleted as well.
    EXPECT_EQ(request.value("which_photos_desc").toObject().value("photo_ids").toArray().size(), 4);
    const QJsonObject settings = request.value("export_settings").toObject();
    EXPECT_EQ(settings.value("format").toString(), "JPEG");
    EXPECT_EQ(settings.value("depth").toInt(), 8);
    EXPECT_EQ(settings.value("max_size").toInt(), 100);
    EXPECT_TRUE(settings.value("resize_long_edge").toBool());
    // Exported files and their folder are gone.
    for (const QString& path : mExported)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(mExportFolder));
}

// Grey only, on either path: each image holds the grey levels of the colour one it was decoded
// as, the very values the blur and face measures would take from the colour image.
TEST_F(KVPixelLoaderTest, GreyOnlyKeepsTheGreyLevelsOfEachImageOnEitherPath)
{
    connectLink();
    answerExports();
    addPhoto("preview", QSize(200, 150));
    addPhoto("export", QSize());
    mLoader.link = mLink.get();
    mLoader.fastExtract = true;
    mLoader.sizeLimit = 100;
    const KVPixelLoaderResult colour = run();
    ASSERT_EQ(colour.images.size(), 2);
    // The same loader runs twice, so the colour images are cleared first; otherwise the second run
    // would start from a filled result.
    mLoader.result = KVPixelLoaderResult();
    mLoader.fastExtract = true;   // the first run turned it off when the export served
    mLoader.grayOnly = true;
    const KVPixelLoaderResult grey = run();
    ASSERT_EQ(grey.status, kHXStatusOK);
    ASSERT_EQ(grey.images.size(), 2);
    for (const char* id : {"preview", "export"}) {
        SCOPED_TRACE(id);
        const QImage image = grey.images.value(id).qimage();
        EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
        cv::Mat expected;
        // The expected levels come from converting the colour image with the effects library's own
        // function, so the test compares the loader with that conversion and not with fixed
        // numbers.
        ASSERT_EQ(HXEffectsGrayMatFromImage(colour.images.value(id).qimage(), &expected), kHXStatusOK);
        cv::Mat got;
        ASSERT_EQ(HXEffectsGrayMatFromImage(image, &got), kHXStatusOK);
        // Comparing matrices of different sizes makes OpenCV throw, so the sizes must match before
        // the pixel comparison.
        ASSERT_EQ(got.size(), expected.size());
        // The comparison yields a mask that is non-zero wherever two pixels differ; a count of
        // zero means exact equality, with no tolerance.
        EXPECT_EQ(cv::countNonZero(got != expected), 0);
    }
}

TEST_F(KVPixelLoaderTest, UnreadableAndMissingFilesAreErrorsOfTheirPhotosOnly)
{
    connectLink();
    addPhoto("good", QSize(200, 150));
    const QString junk = mFolder + "/junk.jpg";
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not an image at all");
    file.close();
    addRecord("junk", junk);
    addRecord("gone", mFolder + "/gone.jpg");
    mLoader.link = mLink.get();
    mLoader.fastExtract = true;
    mLoader.sizeLimit = 100;
    const KVPixelLoaderResult result = run();
    EXPECT_EQ(result.status, kHXStatusOK);
    // A file that cannot be read is not a leftover: it gets its own error, the run still counts as
    // served by the fast path, and no export is requested. A preview that is merely too small does
    // lead to an export.
    EXPECT_TRUE(result.fastPathUsed);
    EXPECT_EQ(result.errors.value("junk"), kHXStatusUnreadable);
    EXPECT_EQ(result.errors.value("gone"), kHXStatusNotFound);
    EXPECT_EQ(result.images.keys(), QStringList({"good"}));
    EXPECT_EQ(exportCount(), 0);
}

TEST_F(KVPixelLoaderTest, ExportedPathsOutsideTheExportFolderAreNeitherOpenedNorDeleted)
{
    connectLink();
    const QString outside = mOutside + "/precious.jpg";
    ASSERT_TRUE(writePhoto(outside, QSize(300, 200)));
    const QString link = mOutside + "/link-target.jpg";
    ASSERT_TRUE(writePhoto(link, QSize(300, 200)));
    // The host reports a file outside its folder for "b", while "a" and "c" get ordinary files
    // inside it.
    answerExports({{"b", outside}});
    for (const char* id : {"a", "b", "c"})
        addRecord(id, mFolder + "/unused.jpg");
    mLoader.link = mLink.get();
    mLoader.sizeLimit = 100;
    HXLogCapture log;
    const KVPixelLoaderResult result = run();
    EXPECT_EQ(result.status, kHXStatusBadInput);
    EXPECT_TRUE(log.contains("outside the export folder"));
    // Results are taken in order: "a" is loaded, "b" is refused and ends the loading, so "c" has
    // no image although its file was fine. The file of "c" is still deleted, as the loop below
    // checks.
    EXPECT_EQ(result.images.keys(), QStringList({"a"}));
    EXPECT_TRUE(QFileInfo::exists(outside));
    for (const QString& path : mExported) {
        if (path != outside) {
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        }
    }

    // A link inside the folder that leads out is refused too, and its target stays.
    mExported.clear();
    mHost->setReplyHandler("export_photos", [&](const QJsonObject& inRequest) {
        const QString folder = inRequest.value("export_settings").toObject().value("folder").toString();
        const QString inside = folder + "/a.jpg";
        // The reported path lies inside the folder by its text, so a check that compares path
        // strings alone would accept it; the link has to be resolved to see where it leads.
        QFile::link(link, inside);
        return QJsonValue(QJsonObject{{"results", QJsonArray{QJsonObject{{"photoID", "a"}, {"path", inside}}}}});
    });
    // A new loader starts with an empty result, so the image loaded for "a" above cannot hide a
    // failure here.
    KVPixelLoader second;
    second.link = mLink.get();
    second.sizeLimit = 100;
    second.ids = {"a"};
    KVPixelLoaderResult linked;
    onWorker([&] {
        linked = second.load();
        return 0;
    });
    EXPECT_EQ(linked.status, kHXStatusBadInput);
    EXPECT_TRUE(linked.images.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(link));
}

TEST_F(KVPixelLoaderTest, AFailureStopsTheExportButEveryExportedFileGoes)
{
    connectLink();
    // "b" is not an image; "c" is listed by nobody.
    mHost->setReplyHandler("export_photos", [&](const QJsonObject& inRequest) {
        const QString folder = inRequest.value("export_settings").toObject().value("folder").toString();
        QJsonArray results;
        for (const char* id : {"a", "b", "d"}) {
            const QString path = folder + "/" + id + ".jpg";
            if (QByteArray(id) == "b") {
                QFile f(path);
                f.open(QIODevice::WriteOnly);
                f.write("broken");
            } else {
                QImage image(300, 200, QImage::Format_RGB32);
                image.fill(Qt::blue);
                image.save(path, "JPEG");
            }
            mExported.append(path);
            results.append(QJsonObject{{"photoID", id}, {"path", path}});
        }
        return QJsonValue(QJsonObject{{"results", results}});
    });
    // The loader's order places "c" before the broken "b", which shows that an id without an
    // exported file is passed over and does not stop the run.
    for (const char* id : {"a", "c", "b", "d"})
        addRecord(id, mFolder + "/unused.jpg");
    mLoader.link = mLink.get();
    mLoader.sizeLimit = 100;
    const KVPixelLoaderResult result = run();
    EXPECT_EQ(result.status, kHXStatusUnreadable);
    // "a" came before the failure, "c" had no file (no error), "d" came after it.
    EXPECT_EQ(result.images.keys(), QStringList({"a"}));
    // On the export path a bad file shows up in the status of the whole run, not in the errors by
    // photo as on the fast path.
    EXPECT_TRUE(result.errors.isEmpty());
    // The host wrote files for "a", "b" and "d". The check on the count keeps the loop below from
    // passing on an empty list.
    ASSERT_EQ(mExported.size(), 3);
    for (const QString& path : mExported)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
}

TEST_F(KVPixelLoaderTest, NothingToLoadSendsNothing)
{
    connectLink();
    mLoader.link = mLink.get();
    mLoader.fastExtract = true;
    mLoader.sizeLimit = 100;
    const KVPixelLoaderResult result = run();
    // With no ids there is nothing left over, so an empty run counts as served by the fast path.
    EXPECT_TRUE(result.fastPathUsed);
    EXPECT_EQ(result.status, kHXStatusOK);
    EXPECT_EQ(exportCount(), 0);

    // A failed export loads nothing and keeps its status.
    mHost->setFault("export_photos", fakelr::Fault::closing(fakelr::Socket::Message));
    KVPixelLoader failing;
    failing.link = mLink.get();
    failing.ids = {"a"};
    failing.sizeLimit = 100;
    KVPixelLoaderResult failed;
    onWorker([&] {
        failed = failing.load();
        return 0;
    });
    // Any status other than OK is accepted, so the test does not depend on which error the closed
    // connection produces.
    EXPECT_NE(failed.status, kHXStatusOK);
    EXPECT_TRUE(failed.images.isEmpty());
}
