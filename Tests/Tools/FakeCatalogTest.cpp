// The stand-in host's catalog: a folder of photos, driven over the wire by plain sockets.

#include "FakeCatalog.h"
#include "FakeLightroom.h"

#include "FakeTestPhotos.h"
#include "FakeWireClient.h"
#include "Support/KVTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using fakelr::FakeLightroom;
using fakelr::Socket;

namespace {

using FakeTest::writePhoto;

using Client = FakeTest::WireClient;

// Builds the photo query a command carries as "which_photos_desc". inWhich picks the group, as the
// table in WhichPhotosGroups shows: 1 the target, 2 the selection, 3 the catalog, 4 the active
// source, 5 the folder inPath, 6 the listed inIds. All four keys are sent whatever the group, so a
// query for the target still carries an empty path and an empty id list.
QJsonObject desc(int inWhich, const QString& inPath = QString(), bool inRecurse = false, const QStringList& inIds = {})
{
    return QJsonObject{{"which_photos", inWhich}, {"path", inPath}, {"recurse", inRecurse},
                       {"photo_ids", QJsonArray::fromStringList(inIds)}};
}

// Takes the photo ids out of a reply in the order the host sent them, so a comparison with an
// expected list checks the order too. A reply without "photo_ids", such as an error, gives an
// empty list as well.
QStringList ids(const QJsonValue& inReply)
{
    QStringList list;
    for (const QJsonValue& id : inReply.toObject().value("photo_ids").toArray())
        list.append(id.toString());
    return list;
}

// SetUp() only lays out files and options; no host runs until a test calls start(). That gap is
// where a test adds photos, links or options that the host has to find when it starts.
class FakeCatalogTest : public ::testing::Test
{
protected:
    // Three photos in two folders and one file that only looks like a photo.
    void SetUp() override
    {
        // Two separate folders: the state file lies among the photos in the catalog folder, the
        // ports file in the app data folder.
        mOptions.catalogDir = KVTest::makeTempDir(QStringLiteral("catalog"));
        mOptions.appDataDir = KVTest::makeTempDir(QStringLiteral("appdata"));
        const QDir dir(mOptions.catalogDir);
        // The last argument is the EXIF orientation: with 6, the stored 40 by 30 picture is shown
        // as 30 by 40. Tests of dimensions, crops and exports count on the turned size.
        writePhoto(dir.filePath("a/one.jpg"), QSize(40, 30), "2021:07:04 12:00:01", 6);
        writePhoto(dir.filePath("a/two.png"), QSize(20, 10));
        // Dated one second after a/one.jpg, which PhotosAreDescribedFromTheirFiles uses to check
        // the difference of the two capture dates.
        writePhoto(dir.filePath("b/three.tif"), QSize(16, 24), "2021:07:04 12:00:02");
        // Plain text under a photo's extension. The host has to list it among its skipped files
        // and give it no photo id.
        QFile notAPhoto(dir.filePath("b/notes.jpg"));
        ASSERT_TRUE(notAPhoto.open(QIODevice::WriteOnly));
        notAPhoto.write("not an image");
    }

    // Runs a host on mOptions, connects a client and looks up the ids of the three photos. It can
    // be called again for a restart, since the catalog and the state file stay on disk; reset
    // mClient and mHost first. The checks are EXPECTs because gtest's ASSERT macros cannot be used
    // in a function that returns a value.
    FakeLightroom& start()
    {
        // The assignment builds the new host before it destroys one still held in mHost, so a
        // restart without a reset would have two hosts on the same folders for a moment.
        mHost = std::make_unique<FakeLightroom>(mOptions);
        EXPECT_TRUE(mHost->start()) << qPrintable(mHost->errorString());
        mClient = std::make_unique<Client>();
        EXPECT_TRUE(mClient->connect(*mHost));
        mOne = mHost->photoIdForPath("a/one.jpg");
        mTwo = mHost->photoIdForPath("a/two.png");
        mThree = mHost->photoIdForPath("b/three.tif");
        return *mHost;
    }

    // For commands that get a reply. Export completions and announcements are messages of their
    // own and are read with mClient->readMessage(); commands without a reply go out with
    // mClient->send().
    QJsonValue ask(const QJsonObject& inRequest) { return mClient->ask(inRequest); }

    // Reads the state from disk, so it shows what the host has saved, not just what it holds in
    // memory. It asks mHost for the path and therefore needs a host. Content that is not JSON
    // comes back as an empty object.
    QJsonObject stateFile() const
    {
        QFile file(mHost->stateFilePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Goes down catalog, photos, uuid in the state file. A missing step gives an empty object, so
    // contains() is false and toInt() is 0 for a photo with no entry. Check contains() where "not
    // written" and "written as 0" must be told apart.
    QJsonObject storedPhoto(const QString& inUuid) const
    {
        return stateFile().value("catalog").toObject().value("photos").toObject().value(inUuid).toObject();
    }

    // Read when start() builds the host, so a test changes it before that call.
    FakeLightroom::Options mOptions;
    // Declared before mClient: members are destroyed in reverse order, so the client goes before
    // the host it is connected to. Tests that restart the host reset the two in that same order.
    std::unique_ptr<FakeLightroom> mHost;
    std::unique_ptr<Client> mClient;
    // Empty until start() has run. The ids follow from the relative paths, so they are the same
    // after a restart.
    QString mOne, mTwo, mThree;
};

TEST_F(FakeCatalogTest, PhotosAreDescribedFromTheirFiles)
{
    FakeLightroom& host = start();
    // The catalog's order is the order of the relative paths: a/one.jpg, a/two.png, b/three.tif.
    // Tests that index into "infos" or "results" count on it.
    EXPECT_EQ(host.photoIds(), (QStringList{mOne, mTwo, mThree}));
    EXPECT_EQ(host.skippedFiles(), QStringList{"b/notes.jpg"});

    // An empty "keys" array asks for no develop settings; the facts about the file come all the
    // same.
    const QJsonArray infos = ask({{"cmd", "get_looks"}, {"which_photos_desc", desc(3)}, {"keys", QJsonArray()}})
                                 .toObject().value("infos").toArray();
    ASSERT_EQ(infos.size(), 3);
    const QJsonObject one = infos.at(0).toObject();
    EXPECT_EQ(one.value("uuid").toString(), mOne);
    EXPECT_EQ(one.value("path").toString(), QDir(mOptions.catalogDir).filePath("a/one.jpg"));
    EXPECT_EQ(one.value("file_format").toString(), "JPG");
    // Stored 40 by 30 and turned a quarter by its orientation: 30 by 40 as shown.
    EXPECT_EQ(one.value("dimensions").toObject(), (QJsonObject{{"width", 30}, {"height", 40}}));
    EXPECT_EQ(one.value("capture_date").toInteger(), 1625400001); // 2021-07-04 12:00:01 read as UTC
    // Pins the number of keys in an entry, so a key added to or dropped from the reply fails here
    // even if no other line looks at it.
    EXPECT_EQ(one.size(), 11);
    EXPECT_EQ(infos.at(1).toObject().value("file_format").toString(), "PNG");
    // No EXIF date: the file's time.
    EXPECT_EQ(infos.at(1).toObject().value("capture_date").toInteger(),
              QFileInfo(QDir(mOptions.catalogDir).filePath("a/two.png")).lastModified().toSecsSinceEpoch());
    EXPECT_EQ(infos.at(2).toObject().value("file_format").toString(), "TIFF");
    EXPECT_EQ(infos.at(2).toObject().value("capture_date").toInteger() -
                  one.value("capture_date").toInteger(), 1);

    // The orientation is asked through another command, because get_photos_info is the reply read
    // for it here. The EXIF value 6 given in SetUp() comes back as the text "BC".
    const QJsonObject info = ask({{"cmd", "get_photos_info"}, {"which_photos_desc", desc(6, {}, false, {mOne})}})
                                 .toObject();
    EXPECT_EQ(info.value("infos").toArray().at(0).toObject().value("orientation").toString(), "BC");
    EXPECT_EQ(ask({{"cmd", "get_catalog_path"}}).toObject().value("path").toString(), host.catalogPath());
}

TEST_F(FakeCatalogTest, UuidsAndWhatKavoraWroteSurviveARestart)
{
    start();
    const QStringList first = mHost->photoIds();
    // uuidFor() gets nothing but the relative path, so an id does not hang on the temp folder's
    // name or on what is saved in the state file.
    EXPECT_EQ(mOne, fakelr::FakeCatalog::uuidFor("a/one.jpg"));
    // Sent with ask(), so the change has been handled before the host is taken down below.
    ask({{"cmd", "apply_values"},
         {"photos", QJsonArray{QJsonObject{{"photo_id", mTwo},
                                           {"meta_data", QJsonObject{{"rating", 4}, {"pickStatus", 1},
                                                                     {"colorNameForLabel", "red"}}}}}}});
    // Both are gone before the second start(), so the rating found afterwards can only have come
    // from disk.
    mClient.reset();
    mHost.reset();
    start();
    EXPECT_EQ(mHost->photoIds(), first);
    EXPECT_EQ(mHost->photoState(mTwo).value("rating").toInt(), 4);
}

// Sets up a target, a selection and an active source that differ from each other, then sends one
// query of each group. A mix-up of two groups gives a different list and fails.
TEST_F(FakeCatalogTest, WhichPhotosGroups)
{
    FakeLightroom& host = start();
    ASSERT_TRUE(host.setTargetPhoto(mTwo, false));
    // Given against the catalog's order on purpose of the check: the selection must come back as
    // it was set, b/three.tif first. The target stays a/two.png, as it is part of the new
    // selection.
    ASSERT_TRUE(host.setSelectedPhotos({mThree, mTwo}));
    ASSERT_TRUE(host.setActiveSourceFolder(QDir(mOptions.catalogDir).filePath("a"), false));
    const QString a = QDir(mOptions.catalogDir).filePath("a");
    // The catalog folder itself holds no photo, only the folders a and b. Without subfolders the
    // expected list is therefore empty, and with them it is all three photos. In the last row the
    // ids keep the order of the request.
    const struct {
        const char* name;
        QJsonObject desc;
        QStringList expected;
    } cases[] = {
        {"target", desc(1), {mTwo}},
        {"selection", desc(2), {mThree, mTwo}},
        {"catalog", desc(3), {mOne, mTwo, mThree}},
        {"active source", desc(4), {mOne, mTwo}},
        {"folder", desc(5, a), {mOne, mTwo}},
        {"catalog folder, no subfolders", desc(5, mOptions.catalogDir), {}},
        {"catalog folder with subfolders", desc(5, mOptions.catalogDir, true), {mOne, mTwo, mThree}},
        {"listed, unknown ids left out", desc(6, {}, false, {mThree, "NOT-A-PHOTO", mOne}), {mThree, mOne}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(ask({{"cmd", "get_photo_ids"}, {"which_photos_desc", c.desc}})), c.expected);
        // The count is asked with the same query as the ids, so the two commands cannot drift
        // apart in how they read a group.
        EXPECT_EQ(ask({{"cmd", "get_photo_count"}, {"which_photos_desc", c.desc}}).toObject().value("num_photos").toInt(),
                  c.expected.size());
    }
    // 7 is past the known groups and is answered with an error, not with an empty list.
    EXPECT_TRUE(ask({{"cmd", "get_photo_ids"}, {"which_photos_desc", desc(7)}}).toObject().contains("error_message"));
    // The query is for the selection, whose first photo is b/three.tif, yet this field names the
    // target.
    EXPECT_EQ(ask({{"cmd", "get_photos_info"}, {"which_photos_desc", desc(2)}}).toObject().value("super_selected_photo_id"),
              mTwo);
    EXPECT_EQ(ask({{"cmd", "get_active_sources"}}).toObject().value("source_path").toString(), a);
}

// Tries folder queries that lead out of the catalog, or name no folder in it by a full path, on
// the reading commands and on the export. Each must be refused with an error and without any
// photos.
TEST_F(FakeCatalogTest, FolderQueriesOutsideTheCatalogAreRefused)
{
    const QString outside = KVTest::makeTempDir(QStringLiteral("outside"));
    writePhoto(QDir(outside).filePath("stranger.jpg"), QSize(8, 8));
    // The link lies inside the catalog but names a folder outside it. It is made before start(),
    // so the host meets it when it first reads the catalog.
    ASSERT_TRUE(QFile::link(outside, QDir(mOptions.catalogDir).filePath("b/link")));
    start();
    const QString exportFolder = KVTest::makeTempDir(QStringLiteral("export"));
    // In order: a real folder elsewhere, a path that climbs from a to the catalog's parent, the
    // link, a relative path, no path and a folder that does not exist. The relative "a" is refused
    // here although catalogFolderNamed() accepts it: a query over the wire must carry the full
    // path.
    for (const QString& path : {outside, mOptions.catalogDir + "/a/../..", mOptions.catalogDir + "/b/link",
                                QString("a"), QString(), mOptions.catalogDir + "/missing"}) {
        SCOPED_TRACE(qPrintable(path));
        for (const char* cmd : {"get_photo_ids", "get_looks", "get_photos_info"}) {
            // Asked with subfolders, the widest form of the query: if a path got through, the
            // photos below it, such as stranger.jpg, would show up in the reply.
            const QJsonObject reply = ask({{"cmd", cmd}, {"which_photos_desc", desc(5, path, true)}}).toObject();
            EXPECT_TRUE(reply.contains("error_message")) << cmd;
            EXPECT_FALSE(reply.contains("photo_ids") || reply.contains("infos")) << cmd;
        }
        // An export answers with a completion message instead of a reply, so it is sent and then
        // read. A refused export has to send one too, or readMessage() would have nothing to read.
        mClient->send({{"cmd", "export_photos"}, {"job_id", "J"}, {"which_photos_desc", desc(5, path, true)},
                       {"export_settings", QJsonObject{{"folder", exportFolder}, {"format", "JPEG"}}}});
        const QJsonObject completion = mClient->readMessage();
        EXPECT_TRUE(completion.contains("error_message"));
        EXPECT_TRUE(completion.value("results").toArray().isEmpty());
    }
    // Checked once after all paths: none of the refused exports may have left a file.
    EXPECT_TRUE(QDir(exportFolder).isEmpty());
    // A link inside the catalog is not followed into the folder it names.
    EXPECT_EQ(mHost->photoIds().size(), 3);
}

TEST_F(FakeCatalogTest, GradesAndDevelopSettingsLandInTheStateFile)
{
    FakeLightroom& host = start();
    // The slider push and the style further down name no photo. They act on the target, so their
    // values are looked for under mOne.
    ASSERT_TRUE(host.setTargetPhoto(mOne, false));
    // One request with a good entry, one with a rating out of range and one for an unknown id. The
    // unknown id is reported back and does not keep the other two from being applied.
    const QJsonObject reply = ask(
        {{"cmd", "apply_values"},
         {"photos", QJsonArray{QJsonObject{{"photo_id", mOne},
                                           {"meta_data", QJsonObject{{"rating", 3}, {"pickStatus", -1},
                                                                     {"colorNameForLabel", "green"}}}},
                               QJsonObject{{"photo_id", mThree},
                                           {"meta_data", QJsonObject{{"rating", 9}, {"pickStatus", 1},
                                                                     {"colorNameForLabel", ""}}}},
                               QJsonObject{{"photo_id", "GONE"}, {"meta_data", QJsonObject{{"rating", 1}}}}}}})
                                  .toObject();
    EXPECT_EQ(reply.value("unknown_photo_ids").toArray(), QJsonArray{"GONE"});
    EXPECT_EQ(storedPhoto(mOne).value("rating").toInt(), 3);
    EXPECT_EQ(storedPhoto(mOne).value("pick_status").toInt(), -1);
    EXPECT_EQ(storedPhoto(mOne).value("color_label").toString(), "green");
    EXPECT_EQ(storedPhoto(mThree).value("rating").toInt(), 5); // out of range: clamped
    EXPECT_FALSE(storedPhoto(mTwo).contains("rating"));        // never written

    // The push of a slider names settings as Kavora does, a style as the host does: one setting.
    mClient->send({{"cmd", "set_target_photo_settings_develop"}, {"develop_settings", QJsonObject{{"Exposure", 0.5}}}});
    // The style says "Contrast2012" where the stored key is "Contrast", while the push above
    // already said "Exposure". Both have to land under the short name, or the same setting would
    // be held twice with different values.
    ask({{"cmd", "apply_style"},
         {"settings", QJsonObject{{"Contrast2012", 12}, {"IncrementalTemperature", 7}, {"WhiteBalance", "Custom"}}},
         {"mask_array", QJsonArray()}, {"masks_to_remove", QJsonArray()}, {"preset_uuids", QJsonArray()},
         {"apply_crop", true}, {"crop_angle", 1.5},
         {"crop_rect", QJsonObject{{"left", 0.1}, {"top", 0.2}, {"right", 0.9}, {"bottom", 1.0}}}});
    const QJsonObject settings = storedPhoto(mOne).value("develop_settings").toObject();
    // The style did not mention Exposure, so the pushed 0.5 must still be there: a style is merged
    // into the settings and does not replace them.
    EXPECT_EQ(settings.value("Exposure").toDouble(), 0.5);
    EXPECT_EQ(settings.value("Contrast").toDouble(), 12);
    EXPECT_FALSE(settings.contains("Contrast2012"));
    EXPECT_EQ(storedPhoto(mOne).value("crop_angle").toDouble(), 1.5);
    EXPECT_EQ(storedPhoto(mOne).value("crop_rect").toObject().value("left").toDouble(), 0.1);

    // What Kavora reads back: the look text of asked keys, the shift as the photo's temperature.
    const QJsonObject info = ask({{"cmd", "get_looks"}, {"which_photos_desc", desc(1)},
                                  {"keys", QJsonArray{"Exposure", "Contrast", "Clarity", "WhiteBalance"}}})
                                 .toObject().value("infos").toArray().at(0).toObject();
    // "look_info" is JSON kept as text inside the JSON reply, hence the second parse. Clarity was
    // asked for but never set, and reads as 0.
    EXPECT_EQ(QJsonDocument::fromJson(info.value("look_info").toString().toUtf8()).object(),
              (QJsonObject{{"Exposure", 0.5}, {"Contrast", 12}, {"Clarity", 0}, {"WhiteBalance", "Custom"}}));
    // A photo whose white balance was never set reports the host's own mode.
    const QJsonObject untouched = ask({{"cmd", "get_looks"}, {"which_photos_desc", desc(6, QString(), false, {mTwo})}, {"keys", QJsonArray{"WhiteBalance"}}})
                                      .toObject().value("infos").toArray().at(0).toObject();
    EXPECT_EQ(QJsonDocument::fromJson(untouched.value("look_info").toString().toUtf8()).object(),
              (QJsonObject{{"WhiteBalance", "As Shot"}}));
    EXPECT_EQ(info.value("rating").toInt(), 3);
    // The crop is taken from the turned size of 30 by 40: (0.9 - 0.1) * 30 = 24 wide and (1.0 -
    // 0.2) * 40 = 32 high.
    EXPECT_EQ(info.value("cropped_dimensions").toObject(), (QJsonObject{{"width", 24}, {"height", 32}}));
    // The style set IncrementalTemperature to 7, and the photo had no earlier shift, so the
    // temperature read back is 7.
    EXPECT_EQ(ask({{"cmd", "get_photos_info"}, {"which_photos_desc", desc(1)}})
                  .toObject().value("infos").toArray().at(0).toObject().value("Temperature").toDouble(), 7);

    // Every change is one undoable edit.
    ask({{"cmd", "undo"}});
    // One undo takes back the style only: its Contrast is gone, while the Exposure pushed before
    // it stays at 0.5.
    EXPECT_FALSE(storedPhoto(mOne).value("develop_settings").toObject().contains("Contrast"));
    EXPECT_EQ(storedPhoto(mOne).value("develop_settings").toObject().value("Exposure").toDouble(), 0.5);
    ask({{"cmd", "redo"}});
    EXPECT_EQ(storedPhoto(mOne).value("develop_settings").toObject().value("Contrast").toDouble(), 12);

    // Sent without waiting, as this command gets no reply; the state file must not be read before
    // the next request has returned.
    mClient->send({{"cmd", "reset_all_develop_adjustments"}});
    ask({{"cmd", "get_undo_status"}}); // the write-only command has been handled once this returns
    EXPECT_TRUE(storedPhoto(mOne).value("develop_settings").toObject().isEmpty());
    EXPECT_EQ(storedPhoto(mOne).value("rating").toInt(), 3); // grades are not develop settings
}

// A mask's uuid is given by the host when the mask is made. The test applies one style twice,
// follows the four uuids through select, push and delete, and then copies a mask to another photo.
TEST_F(FakeCatalogTest, MasksGetFreshUuids)
{
    FakeLightroom& host = start();
    ASSERT_TRUE(host.setTargetPhoto(mTwo, false));
    const QString sky = FakeLightroom::presetUuid("DarkenSky");
    // One entry has an empty mask uuid and the other one that the host never gave out. Both count
    // as new masks, so neither value may come back in the reply.
    const QJsonObject style{
        {"cmd", "apply_style"}, {"settings", QJsonObject()}, {"masks_to_remove", QJsonArray()},
        {"preset_uuids", QJsonArray()}, {"apply_crop", false},
        {"mask_array", QJsonArray{QJsonObject{{"preset_uuid", sky}, {"mask_uuid", ""}, {"mask_name", "KV-DarkenSky"},
                                              {"mask_type", 0}, {"mask_amount", 0.4}},
                                  QJsonObject{{"preset_uuid", FakeLightroom::presetUuid("Iris")},
                                              {"mask_uuid", "MADE-UP"}, {"mask_name", "KV-Iris"},
                                              {"mask_type", 6}, {"mask_amount", 1.0}}}}};
    const QJsonArray first = ask(style).toObject().value("mask_array").toArray();
    // The same style again: it adds two more masks and does not reuse the first two, which makes
    // four on the photo.
    const QJsonArray second = ask(style).toObject().value("mask_array").toArray();
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 2);
    QStringList uuids;
    QJsonArray both = first;
    for (const QJsonValue& mask : second)
        both.append(mask);
    for (const QJsonValue& mask : both) {
        const QString uuid = mask.toObject().value("mask_uuid").toString();
        EXPECT_FALSE(uuid.isEmpty());
        EXPECT_NE(uuid, "MADE-UP");
        // uuids holds those seen so far, so this also compares the masks of the second reply with
        // those of the first.
        EXPECT_FALSE(uuids.contains(uuid));
        EXPECT_FALSE(mask.toObject().contains("mask_amount"));
        uuids.append(uuid);
    }
    // The reply keeps the order of the request: Iris, sent second with type 6, is second here. The
    // steps below rely on that when they pick uuids by index.
    EXPECT_EQ(first.at(1).toObject().value("mask_type").toInt(), 6);
    EXPECT_EQ(storedPhoto(mTwo).value("masks").toArray().size(), 4);

    // The selected mask takes the pushed amount; a deleted one is gone.
    mClient->send({{"cmd", "select_mask_develop"}, {"mask_id", uuids.at(0)}});
    // "local_Amount" names no mask; it goes to the one selected just before, so the order of these
    // two messages matters.
    mClient->send({{"cmd", "set_target_photo_settings_develop"}, {"develop_settings", QJsonObject{{"local_Amount", 0.9}}}});
    mClient->send({{"cmd", "delete_mask_develop"}, {"mask_id", uuids.at(1)}});
    // The request also waits for the three messages sent before it. From here on the local name
    // ids hides the helper ids() in this test.
    const QJsonArray ids = ask({{"cmd", "get_photos_info"}, {"which_photos_desc", desc(1)}})
                               .toObject().value("infos").toArray().at(0).toObject().value("mask_ids").toArray();
    EXPECT_EQ(ids.size(), 3);
    EXPECT_FALSE(ids.contains(uuids.at(1)));
    // The pushed 0.9 is stored as it is, because a push already carries the host's own value. A
    // style's 0.9 would be stored as 90.
    EXPECT_EQ(storedPhoto(mTwo).value("masks").toArray().at(0).toObject().value("mask_amount").toDouble(), 0.9);

    // The batch sync copies the source's masks as new masks of the destination.
    const QJsonArray synced = ask({{"cmd", "batch_photo_settings_database"}, {"src_photo_uuid", mTwo},
                                   {"dst_photo_uuid", mThree}, {"settings", QJsonObject{{"Exposure2012", 1}}},
                                   {"src_mask_array", QJsonArray{first.at(0)}}, {"dst_mask_array", QJsonArray()},
                                   {"masks_to_remove", QJsonArray()}, {"apply_crop", false}})
                                  .toArray();
    // This command's reply is the array itself, not an object with a "mask_array". With an empty
    // "dst_mask_array" there is no mask to reuse on the destination, so the uuid must be a new
    // one.
    ASSERT_EQ(synced.size(), 1);
    EXPECT_FALSE(uuids.contains(synced.at(0).toObject().value("mask_uuid").toString()));
    EXPECT_EQ(storedPhoto(mThree).value("develop_settings").toObject().value("Exposure").toDouble(), 1);

    // A mask of a preset the host does not have fails the whole style.
    QJsonObject unknown = style;
    // Only the masks are swapped in the copy; the rest of the style is the one that was accepted
    // twice above, so the error can only come from the preset.
    unknown["mask_array"] = QJsonArray{QJsonObject{{"preset_uuid", "NO-SUCH-PRESET"}, {"mask_type", 1}}};
    EXPECT_TRUE(ask(unknown).toObject().contains("error_message"));
}

// The host keeps a mask's amount as its "local_Amount" (100 is full strength) whichever command
// set it: a style's and a batch sync's entries carry fractions, a slider push the host's value.
TEST_F(FakeCatalogTest, AMaskHoldsItsAmountOnTheHostsScaleWhicheverCommandSetIt)
{
    FakeLightroom& host = start();
    ASSERT_TRUE(host.setTargetPhoto(mTwo, false));
    // Builds one mask entry as a style or a batch sync sends it, with the amount as a fraction.
    // Without a uuid it asks for a new mask.
    auto entry = [](double inAmount, const QString& inUuid = QString()) {
        return QJsonObject{{"preset_uuid", FakeLightroom::presetUuid("DarkenSky")}, {"mask_uuid", inUuid},
                           {"mask_name", "KV-DarkenSky"}, {"mask_type", 0}, {"mask_amount", inAmount}};
    };
    // The stored amounts of a photo's masks, in the order the host keeps them. The length counts
    // too: an extra mask makes the comparison fail.
    auto amounts = [&host](const QString& inUuid) {
        QList<double> list;
        for (const QJsonValue& mask : host.photoState(inUuid).value("masks").toArray())
            list.append(mask.toObject().value("mask_amount").toDouble());
        return list;
    };
    const QJsonArray made = ask({{"cmd", "apply_style"}, {"settings", QJsonObject()}, {"masks_to_remove", QJsonArray()},
                                 {"preset_uuids", QJsonArray()}, {"apply_crop", false},
                                 {"mask_array", QJsonArray{entry(0.4), entry(1.0)}}})
                                .toObject().value("mask_array").toArray();
    ASSERT_EQ(made.size(), 2);
    // Fractions times 100: 0.4 becomes 40 and 1.0 becomes 100. The two masks share a preset and a
    // name, so only their uuids tell them apart.
    EXPECT_EQ(amounts(mTwo), (QList<double>{40, 100}));
    const QString sky = made.at(0).toObject().value("mask_uuid").toString();

    mClient->send({{"cmd", "select_mask_develop"}, {"mask_id", sky}});
    mClient->send({{"cmd", "set_target_photo_settings_develop"}, {"develop_settings", QJsonObject{{"local_Amount", 55}}}});
    ask({{"cmd", "get_undo_status"}}); // the write-only commands have been handled once this returns
    // 55 is taken unchanged, not as 5500, and the second mask, which was not selected, keeps its
    // 100.
    EXPECT_EQ(amounts(mTwo), (QList<double>{55, 100}));
    // What the host reports of the mask is that same value.
    EXPECT_FALSE(host.incomingMessage("target_settings_changed").value("settings").toObject().contains("local_Amount"));
    // The message built above without a mask carries no "local_Amount". Naming the mask's uuid is
    // what brings its amount into the announcement.
    ASSERT_TRUE(host.announceTargetSettings(sky));
    EXPECT_EQ(mClient->readMessage().value("settings").toObject().value("local_Amount").toDouble(), 55);

    // A batch sync: a new mask of the destination, then the same slot again with another amount.
    const QJsonObject sync{{"cmd", "batch_photo_settings_database"}, {"src_photo_uuid", mTwo}, {"dst_photo_uuid", mThree},
                           {"settings", QJsonObject()}, {"masks_to_remove", QJsonArray()}, {"apply_crop", false},
                           {"src_mask_array", QJsonArray{entry(0.75, sky)}}, {"dst_mask_array", QJsonArray()}};
    // The source's mask holds 55 by now, but the entry says 0.75. The copy gets 75, so the amount
    // comes from the request and not from the source photo.
    const QString copied = ask(sync).toArray().at(0).toObject().value("mask_uuid").toString();
    EXPECT_EQ(amounts(mThree), QList<double>{75});
    QJsonObject again = sync;
    again["src_mask_array"] = QJsonArray{entry(0.3, sky)};
    // The entry sits at the same index as its source entry and names the copy made by the first
    // sync. That pairs the two, so the destination still has one mask afterwards, at 30, and not
    // two at 75 and 30.
    again["dst_mask_array"] = QJsonArray{entry(0.75, copied)};
    ask(again);
    EXPECT_EQ(amounts(mThree), QList<double>{30});
}

TEST_F(FakeCatalogTest, PresetsAndTheirSwitch)
{
    start();
    // Each preset's uuid must be the one presetUuid() works out from its name, since the other
    // tests name presets through that function without asking the host first.
    const QJsonArray all = ask({{"cmd", "get_kavora_presets"}}).toObject().value("preset_infos").toArray();
    QStringList names;
    for (const QJsonValue& preset : all) {
        names.append(preset.toObject().value("preset_name").toString());
        EXPECT_EQ(preset.toObject().value("uuid").toString(), FakeLightroom::presetUuid(names.last()));
    }
    EXPECT_EQ(names, (QStringList{"BlackAndWhiteOn", "BlackAndWhiteOff", "DarkenBackground", "DarkenSky", "PopSubject",
                                  "Iris", "DarkenEyebrows", "Sclera", "SmoothSkin", "TeethWhiten", "DefaultWB"}));

    // The default white balance takes back what Kavora set.
    ASSERT_TRUE(mHost->setTargetPhoto(mOne, false));
    // Sets one white balance value and one other value. The second is there to show that the
    // default white balance leaves the rest of the settings alone.
    mClient->send({{"cmd", "set_target_photo_settings_develop"},
                   {"develop_settings", QJsonObject{{"IncrementalTemperature", 20}, {"Exposure", 1}}}});
    // Asks for the whole catalog although only a/one.jpg has a white balance set; the photos
    // without one must not turn the reply into an error. The same request is sent again below,
    // when the preset is missing.
    const QJsonObject defaultWB{{"cmd", "apply_default_wb"}, {"which_photos_desc", desc(3)},
                                {"preset_uuid", FakeLightroom::presetUuid("DefaultWB")}};
    // An empty object is the reply of a command that went well and has nothing to tell.
    EXPECT_EQ(ask(defaultWB).toObject(), QJsonObject());
    EXPECT_FALSE(storedPhoto(mOne).value("develop_settings").toObject().contains("IncrementalTemperature"));
    EXPECT_EQ(storedPhoto(mOne).value("develop_settings").toObject().value("Exposure").toDouble(), 1);

    mHost->setOmittedPresets({"DefaultWB", "Iris"});
    // Eleven presets less the two left out make nine.
    EXPECT_EQ(ask({{"cmd", "get_kavora_presets"}}).toObject().value("preset_infos").toArray().size(), 9);
    EXPECT_TRUE(ask(defaultWB).toObject().contains("error_message"));
}

TEST_F(FakeCatalogTest, ExportsAreWrittenAndCompleted)
{
    FakeLightroom& host = start();
    const QString folder = KVTest::makeTempDir(QStringLiteral("export"));
    // The shown size is 30 by 40. A long edge of 20 halves it, 20 / 40, to 15 by 20; a short edge
    // of 15 halves it too, 15 / 30, to the same size. A limit of 4000 would enlarge it, so it
    // stays 30 by 40.
    const struct {
        const char* name;
        QJsonObject settings;
        QSize expected; // of a.jpg's export, 30 by 40 upright
        QString suffix;
    } cases[] = {
        {"long edge", {{"format", "JPEG"}, {"max_size", 20}, {"resize_long_edge", true}, {"depth", 8}}, {15, 20}, ".jpg"},
        {"short edge", {{"format", "JPEG"}, {"max_size", 15}, {"resize_long_edge", false}, {"depth", 8}}, {15, 20}, ".jpg"},
        {"never enlarged", {{"format", "TIFF"}, {"max_size", 4000}, {"resize_long_edge", true}, {"depth", 16}}, {30, 40}, ".tif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the table is const and the export folder is the same for every row.
        QJsonObject settings = c.settings;
        settings.insert("folder", folder);
        mClient->send({{"cmd", "export_photos"}, {"job_id", c.name}, {"export_settings", settings},
                       {"which_photos_desc", desc(6, {}, false, {mOne, mThree})}});
        const QJsonObject completion = mClient->readMessage();
        EXPECT_EQ(completion.value("message").toString(), "export_complete");
        EXPECT_EQ(completion.value("job_id").toString(), c.name);
        const QJsonArray results = completion.value("results").toArray();
        ASSERT_EQ(results.size(), 2);
        const QString path = results.at(0).toObject().value("path").toString();
        EXPECT_EQ(results.at(0).toObject().value("photoID").toString(), mOne);
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        EXPECT_TRUE(path.endsWith(c.suffix));
        // QImageReader::size() gives the stored size, without applying an orientation tag. Getting
        // 15 by 20 therefore means the pixels themselves were written upright.
        EXPECT_EQ(QImageReader(path).size(), c.expected);
    }
    // A second export of the same photo does not overwrite the first file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 6);

    // No folder, no files: the completion still comes, empty, with the reason.
    mClient->send({{"cmd", "export_photos"}, {"job_id", "J"}, {"which_photos_desc", desc(3)},
                   {"export_settings", QJsonObject{{"folder", folder + "/missing"}, {"format", "JPEG"}}}});
    // Not const, since the loop below reuses it and its last value is checked after the loop.
    QJsonObject completion = mClient->readMessage();
    EXPECT_TRUE(completion.value("results").toArray().isEmpty());
    EXPECT_TRUE(completion.contains("error_message"));

    // The training export writes the target photo under the given name, only inside the folder.
    ASSERT_TRUE(host.setTargetPhoto(mTwo, false));
    // The second name would climb out of the folder. It comes last so that the completion left
    // after the loop is the refused one, which must carry an error.
    for (const QString& name : {QString("sample-1"), QString("../escape")}) {
        mClient->send({{"cmd", "export_lumivane_data"}, {"job_id", name}, {"develop_settings", QJsonObject()},
                       {"export_settings", QJsonObject{{"folder", folder}, {"name", name}, {"max_size", 512},
                                                       {"resize_long_edge", false}, {"format", "JPEG"},
                                                       {"depth", 8}, {"single_photo", true}}}});
        completion = mClient->readMessage();
        EXPECT_EQ(completion.value("job_id").toString(), name);
    }
    // The file is named after the "name" setting, not after the photo, and the host adds the
    // extension.
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("sample-1.jpg")));
    EXPECT_TRUE(completion.contains("error_message"));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("../escape.jpg")));
}

// A large JPEG is decoded at a fraction of its size for a small export: the export still shows
// the photo's crop after its turns, at the size the whole picture gives.
TEST_F(FakeCatalogTest, AReducedDecodeKeepsTheCropTurnsAndSizeOfTheExport)
{
    // Made before start(), so that the catalog contains it from the beginning. The folder c is new
    // and has to be created for the save to succeed.
    const QString bigPath = QDir(mOptions.catalogDir).filePath("c/big.jpg");
    QDir().mkpath(QFileInfo(bigPath).absolutePath());
    // Much larger than the 100 pixel exports below, so the host has reason to decode it reduced.
    // The two colours show which part of the picture was exported.
    QImage big(1600, 1200, QImage::Format_RGB32);
    big.fill(Qt::blue);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width() / 2; ++x)
            big.setPixel(x, y, qRgb(255, 0, 0)); // the left half red
    ASSERT_TRUE(big.save(bigPath, "JPEG", 95));
    FakeLightroom& host = start();
    const QString photo = host.photoIdForPath("c/big.jpg");
    ASSERT_TRUE(host.setTargetPhoto(photo, false));
    const QString folder = KVTest::makeTempDir(QStringLiteral("export"));
    // The right half is 800 by 1200; a short edge of 100 divides it by 8 to 100 by 150, all blue.
    // Turned right, the picture is 1200 by 1600 with the red left half on top; its top half is
    // 1200 by 800, which becomes 150 by 100, all red.
    const struct {
        const char* name;
        QJsonObject crop;
        bool turned;
        QSize size;
        QRgb colour;
    } cases[] = {
        {"the right half", {{"left", 0.5}, {"top", 0.0}, {"right", 1.0}, {"bottom", 1.0}}, false, {100, 150}, qRgb(0, 0, 255)},
        {"turned, the top half", {{"left", 0.0}, {"top", 0.0}, {"right", 1.0}, {"bottom", 0.5}}, true, {150, 100}, qRgb(255, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets the whole crop anew, but a turn stays with the photo. A row that is not
        // turned therefore has to come before the turned one. The rectangle counts in the picture
        // as shown after its turns, though it is sent before the turn.
        ask({{"cmd", "set_crop"}, {"crop_angle", 0}, {"crop_rect", c.crop}});
        if (c.turned)
            ask({{"cmd", "rotate"}, {"direction", "right"}});
        mClient->send({{"cmd", "export_photos"}, {"job_id", c.name}, {"which_photos_desc", desc(1)},
                       {"export_settings", QJsonObject{{"folder", folder}, {"format", "JPEG"}, {"max_size", 100},
                                                       {"resize_long_edge", false}, {"depth", 8}}}});
        const QString path = mClient->readMessage().value("results").toArray().at(0).toObject().value("path").toString();
        const QImage exported(path);
        ASSERT_EQ(exported.size(), c.size) << path.toStdString();
        const QRgb middle = exported.pixel(exported.width() / 2, exported.height() / 2);
        // The middle of the export is well away from the line between red and blue. The allowance
        // of 40, summed over red and blue, covers what JPEG changes in a flat colour; the wrong
        // half would be off by about 510.
        EXPECT_LT(qAbs(qRed(middle) - qRed(c.colour)) + qAbs(qBlue(middle) - qBlue(c.colour)), 40);
    }
}

// Kavora keeps several exports going while it measures the photos of earlier ones: they run at
// once, each photo gets a file of its own (the same names too, from two folders or two exports
// into one folder), and each completion comes once every file of its export is whole.
TEST_F(FakeCatalogTest, ExportsRunAtOnceAndCompleteWithTheirFilesWritten)
{
    // Six more photos called one.jpg, in six folders. With a/one.jpg that makes seven equal file
    // names in one export, and nine photos in the catalog.
    for (int i = 0; i < 6; ++i)
        writePhoto(QDir(mOptions.catalogDir).filePath(QStringLiteral("c/%1/one.jpg").arg(i)), QSize(400, 300));
    FakeLightroom& host = start();
    const QString folder = KVTest::makeTempDir(QStringLiteral("export"));
    const QJsonObject settings{{"folder", folder}, {"format", "JPEG"}, {"max_size", 200}, {"resize_long_edge", true}, {"depth", 8}};
    const QStringList jobs = {"J0", "J1", "J2", "J3"};
    // All four are sent before any completion is read, so the host has them in hand together.
    for (const QString& job : jobs)
        mClient->send({{"cmd", "export_photos"}, {"job_id", job}, {"export_settings", settings}, {"which_photos_desc", desc(3)}});
    // A plain request must be answered although the exports were sent first and none of their
    // completions has been read yet.
    EXPECT_EQ(ask({{"cmd", "get_catalog_path"}}).toObject().value("path").toString(), host.catalogPath());

    QStringList completed;
    QSet<QString> paths;
    for (int n = 0; n < jobs.size(); ++n) {
        const QJsonObject completion = mClient->readMessage();
        // Exports that run at once may finish in any order, so the job ids are gathered here and
        // sorted after the loop.
        completed.append(completion.value("job_id").toString());
        SCOPED_TRACE(completed.last().toStdString());
        const QJsonArray results = completion.value("results").toArray();
        ASSERT_EQ(results.size(), host.photoIds().size());
        for (int i = 0; i < results.size(); ++i) {
            const QJsonObject result = results.at(i).toObject();
            EXPECT_EQ(result.value("photoID").toString(), host.photoIds().at(i)); // in the catalog's order
            const QString path = result.value("path").toString();
            // Decoded as soon as the completion is there: a file still being written at that
            // moment would fail to load or have the wrong size.
            const QImage image(path);
            EXPECT_FALSE(image.isNull()) << path.toStdString();
            // The c photos are 400 by 300 and are halved to a long edge of 200. The others are
            // smaller than 200 and are not enlarged, so this size does not apply to them.
            if (host.photoRelativePath(host.photoIds().at(i)).startsWith("c/")) {
                EXPECT_EQ(image.size(), QSize(200, 150));
            }
            paths.insert(path);
        }
    }
    std::sort(completed.begin(), completed.end());
    EXPECT_EQ(completed, jobs);
    // Four exports of nine photos: 36 different paths. A set drops duplicates, so two results
    // naming one file would make it smaller.
    EXPECT_EQ(paths.size(), jobs.size() * host.photoIds().size());
    // As many files in the folder as paths reported, so no temporary file is left behind either.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), paths.size());

    // The transcript holds every line once, each completion after the command it answers.
    QStringList order;
    // Reduces the transcript to the export lines, "> J0" for a command the host received and "<
    // J0" for the completion it sent. Four jobs must give eight lines; the completions may be
    // mixed among each other.
    for (const fakelr::TranscriptEntry& entry : host.transcript()) {
        const QJsonObject line = QJsonDocument::fromJson(entry.line).object();
        if (line.value("cmd") == "export_photos" || line.value("message") == "export_complete")
            order.append((entry.received ? "> " : "< ") + line.value("job_id").toString());
    }
    ASSERT_EQ(order.size(), 2 * jobs.size());
    for (const QString& job : jobs)
        EXPECT_LT(order.indexOf("> " + job), order.indexOf("< " + job)) << job.toStdString();
}

TEST_F(FakeCatalogTest, SelectingPhotosMovesAndAnnouncesTheTarget)
{
    // Set before start(), as the host gets its options there. Without it this test could not read
    // the announcements below.
    mOptions.announceTargetChanges = true;
    FakeLightroom& host = start();
    EXPECT_EQ(host.state().value("target_photo_id").toString(), mOne); // the first photo at first
    // The rows build on one another. The third "next" finds the target on the last photo and
    // leaves it there; "all" selects three photos and keeps the target; "first" then moves the
    // target but keeps all three selected.
    const struct {
        const char* method;
        QString target;
        int selected;
    } steps[] = {{"next", mTwo, 1}, {"next", mThree, 1}, {"next", mThree, 1}, {"previous", mTwo, 1},
                 {"all", mTwo, 3}, {"first", mOne, 3}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.method);
        EXPECT_EQ(ask({{"cmd", "select_photo"}, {"select_method", step.method}}).toObject(), QJsonObject());
        EXPECT_EQ(host.state().value("target_photo_id").toString(), step.target);
        EXPECT_EQ(host.state().value("selected_photo_ids").toArray().size(), step.selected);
    }
    // Only the moves of the target were announced: next, next, previous, first.
    QStringList announced;
    // Six steps, two of which leave the target where it is, make four messages. They have queued
    // up during the loop above and are read in the order they were sent.
    for (int i = 0; i < 4; ++i) {
        const QJsonObject message = mClient->readMessage();
        EXPECT_EQ(message.value("message").toString(), "target_photo_changed");
        announced.append(message.value("photo_id").toString());
        // The last message is about a/one.jpg, the photo with an orientation, so its dimensions
        // must be the turned ones.
        if (i == 3) {
            EXPECT_EQ(message.value("orientation").toString(), "BC");
            EXPECT_EQ(message.value("dimensions").toObject(), (QJsonObject{{"width", 30}, {"height", 40}}));
            EXPECT_EQ(message.value("photo_path").toString(), QDir(mOptions.catalogDir).filePath("a/one.jpg"));
        }
    }
    EXPECT_EQ(announced, (QStringList{mTwo, mThree, mTwo, mOne}));

    // The unknown id is dropped from the selection. The old target, a/one.jpg, is not in the new
    // one, so the target moves to b/three.tif and that move is announced.
    ask({{"cmd", "set_selected_photos"}, {"photo_ids", QJsonArray{mThree, "GONE"}}});
    EXPECT_EQ(host.state().value("selected_photo_ids").toArray(), QJsonArray{mThree});
    EXPECT_EQ(mClient->readMessage().value("photo_id").toString(), mThree);
}

// A category's photos are selected, then "first": the selection stays, and the target steps
// within it in the order the host shows the photos, whatever order they were selected in.
TEST_F(FakeCatalogTest, FirstNextAndPreviousKeepASelectionOfSeveralPhotos)
{
    FakeLightroom& host = start();
    // Both lambdas ask the host for its state at each call, so they can be used after every step.
    auto selected = [&host] { return host.state().value("selected_photo_ids").toVariant().toStringList(); };
    auto target = [&host] { return host.state().value("target_photo_id").toString(); };
    ask({{"cmd", "set_selected_photos"}, {"photo_ids", QJsonArray{mThree, mTwo}}});
    EXPECT_EQ(target(), mThree); // the first one sent, while the old target is not selected

    // Each row starts from the state the row before left, so rows cannot be reordered or taken out
    // alone. The selection is compared in the order it was sent, which stepping must not change.
    // "none" clears both the selection and the target.
    const struct {
        const char* method;
        QString target;
        QStringList selected;
    } steps[] = {
        {"first", mTwo, {mThree, mTwo}},    // a/two.png shows before b/three.tif
        {"next", mThree, {mThree, mTwo}},
        {"next", mThree, {mThree, mTwo}},   // the last selected photo: the target stays
        {"previous", mTwo, {mThree, mTwo}},
        {"previous", mTwo, {mThree, mTwo}},
        {"none", QString(), {}},
        {"first", mOne, {mOne}},            // no selection: the source's first photo
        {"next", mTwo, {mTwo}},             // one selected photo: through the source, as before
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.method);
        ask({{"cmd", "select_photo"}, {"select_method", step.method}});
        EXPECT_EQ(target(), step.target);
        EXPECT_EQ(selected(), step.selected);
    }

    // With the active source a folder, its photos come first; a selected photo outside it last.
    ASSERT_TRUE(host.setActiveSourceFolder(QDir(mOptions.catalogDir).filePath("b"), false));
    // The photo outside the folder is sent first, so a host that stepped in the order of
    // selection, or in that of the catalog, would make a/one.jpg the first one.
    ask({{"cmd", "set_selected_photos"}, {"photo_ids", QJsonArray{mOne, mThree}}});
    ask({{"cmd", "select_photo"}, {"select_method", "first"}});
    EXPECT_EQ(target(), mThree);
    ask({{"cmd", "select_photo"}, {"select_method", "next"}});
    EXPECT_EQ(target(), mOne);
    EXPECT_EQ(selected(), (QStringList{mOne, mThree}));
}

// What a person types at the host's command line names photos and folders of the catalog only.
TEST_F(FakeCatalogTest, ShortNamesResolveInsideTheCatalogOnly)
{
    // Holds a photo with a name that also exists in the catalog. Looking up one.jpg must find
    // those inside and never this one.
    const QString outside = KVTest::makeTempDir(QStringLiteral("outside"));
    writePhoto(QDir(outside).filePath("one.jpg"), QSize(8, 8));
    // Gives the catalog a second one.jpg, so that a bare file name has two matches. It has to be
    // written before start() to get an id.
    writePhoto(QDir(mOptions.catalogDir).filePath("b/one.jpg"), QSize(8, 8));
    ASSERT_TRUE(QFile::link(outside, QDir(mOptions.catalogDir).filePath("b/link")));
    FakeLightroom& host = start();
    const QString bOne = host.photoIdForPath("b/one.jpg");
    // A name can be a uuid, a relative path or a bare file name, and the result lists every photo
    // it fits, in the catalog's order. An empty list means that nothing in the catalog has that
    // name.
    const struct {
        QString name;
        QStringList photos;
    } photos[] = {
        {mThree, {mThree}},                  // a uuid
        {"a/one.jpg", {mOne}},               // a path inside the catalog
        {"./a//two.png", {mTwo}},            // the same, written loosely
        {"three.tif", {mThree}},             // a file name
        {"one.jpg", {mOne, bOne}},           // a file name two folders share
        {"../outside/one.jpg", {}},
        {QDir(outside).filePath("one.jpg"), {}},
        {"b/link/one.jpg", {}},
        {"b/notes.jpg", {}},                 // not a readable photo
        {"", {}},
    };
    for (const auto& c : photos) {
        SCOPED_TRACE(qPrintable(c.name));
        EXPECT_EQ(host.photoIdsNamed(c.name), c.photos);
    }
    EXPECT_EQ(host.photoRelativePath(mThree), "b/three.tif");
    // An unknown id gives an empty path, not an error.
    EXPECT_EQ(host.photoRelativePath("NOT-A-PHOTO"), QString());

    const QString root = QDir(mOptions.catalogDir).absolutePath();
    // Accepted names come back as a full path without a slash at the end, whether they were given
    // relative or absolute. An empty result is a refusal. "." names the catalog folder itself, but
    // an empty name does not.
    const struct {
        QString name;
        QString folder;
    } folders[] = {
        {"a", root + "/a"}, {"a/", root + "/a"}, {".", root}, {root + "/b", root + "/b"},
        {"..", {}}, {"../", {}}, {"a/../..", {}}, {outside, {}}, {"b/link", {}}, {"a/one.jpg", {}}, {"missing", {}}, {"", {}},
    };
    for (const auto& c : folders) {
        SCOPED_TRACE(qPrintable(c.name));
        EXPECT_EQ(host.catalogFolderNamed(c.name), c.folder);
    }
}

TEST_F(FakeCatalogTest, StartsInTheNamedFolderWithATargetInside)
{
    const QString root = QDir(mOptions.catalogDir).absolutePath();
    // A relative name, read when the host starts.
    mOptions.startSourceFolder = "b";
    FakeLightroom& host = start();
    EXPECT_EQ(host.state().value("active_source").toObject(),
              (QJsonObject{{"source_type", "LrFolder"}, {"source_name", "b"}, {"source_path", root + "/b"}}));
    // Without the option the target would be the first photo, a/one.jpg. That lies outside b, so
    // the target becomes the folder's own photo and is selected too.
    EXPECT_EQ(host.state().value("target_photo_id").toString(), mThree);
    EXPECT_EQ(host.state().value("selected_photo_ids").toArray(), QJsonArray{mThree});
    EXPECT_EQ(stateFile().value("target_photo_id").toString(), mThree);

    // A saved target inside the folder stays.
    ASSERT_TRUE(host.setTargetPhoto(mTwo, false));
    // A new host on the same catalog, this time starting in a. The saved target a/two.png lies
    // there and must be kept, though a/one.jpg comes before it.
    mClient.reset();
    mHost.reset();
    mOptions.startSourceFolder = "a";
    start();
    EXPECT_EQ(mHost->state().value("active_source").toObject().value("source_path").toString(), root + "/a");
    EXPECT_EQ(mHost->state().value("target_photo_id").toString(), mTwo);
    // The host is gone before its state file is read below, so only a refused start could still
    // change the file.
    mClient.reset();
    mHost.reset();

    // A name that is no folder of the catalog stops the start and leaves the state file as it was.
    QFile stateFile(QDir(root).filePath(FakeLightroom::kStateFileName));
    // This local file hides the fixture's stateFile(). The raw bytes are compared here, not the
    // parsed JSON, so even a rewrite with other formatting would show.
    ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly));
    const QByteArray saved = stateFile.readAll();
    stateFile.close();
    // Removed so that portsFileExists() below tells about the refused host and not about one that
    // ran earlier.
    QFile::remove(QDir(mOptions.appDataDir).filePath(FakeLightroom::kPortsFileName));
    for (const char* name : {"../", "missing", "a/one.jpg"}) {
        SCOPED_TRACE(name);
        mOptions.startSourceFolder = name;
        // Built directly and not through start(), which expects the host to come up and connects a
        // client to it.
        FakeLightroom refused(mOptions);
        EXPECT_FALSE(refused.start());
        // The message has to repeat the name that was given, so that a person sees which one was
        // refused.
        EXPECT_TRUE(refused.errorString().contains(name)) << qPrintable(refused.errorString());
        EXPECT_FALSE(refused.portsFileExists());
    }
    ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(stateFile.readAll(), saved);
}

TEST_F(FakeCatalogTest, IncomingMessagesOfEachKindCarryTheHostsState)
{
    FakeLightroom& host = start();
    ASSERT_TRUE(host.setTargetPhoto(mThree, false));
    // Builds the message from the host's present state and returns it to the caller; the test
    // never reads it from the client.
    const QJsonObject target = host.incomingMessage("target_photo_changed");
    EXPECT_EQ(target.value("message").toString(), "target_photo_changed");
    EXPECT_EQ(target.value("photo_id").toString(), mThree);
    const QJsonObject settings = host.incomingMessage("target_settings_changed");
    EXPECT_EQ(settings.value("message").toString(), "target_settings_changed");
    EXPECT_EQ(settings.value("photo_id").toString(), mThree);
    // The source in the message must equal the one state() reports, compared as a whole and not
    // key by key.
    EXPECT_EQ(host.incomingMessage("active_source_changed"),
              (QJsonObject{{"message", "active_source_changed"}, {"active_source", host.state().value("active_source")}}));
    EXPECT_EQ(host.incomingMessage("no_such_kind"), (QJsonObject{{"message", "no_such_kind"}}));
}

} // namespace
