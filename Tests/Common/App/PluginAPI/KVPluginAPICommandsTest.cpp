// The link's photo, develop and export commands against the stand-in host: exact request
// lines and how each reply is read.

#include "Support/KVLinkTestSupport.h"

#include "Common/App/PluginAPI/KVApplyLookInfo.h"
#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/PluginAPI/KVSelectedPhotosResult.h"

#include "HXCore/HXLog.h"

#include <QJsonArray>

using namespace KVLinkTest;
using fakelr::Fault;

namespace {

// What a default KVWhichPhotosDesc is written as. QJsonObject keeps its keys sorted, so the
// members in this and the other expected lines stand in alphabetical order and not in the order
// the code sets them.
const char* const kDefaultDesc = R"({"path":"","photo_ids":[],"recurse":false,"which_photos":1})";

// Puts a description between two pieces of a command, so that rows using the default one share a
// single text.
QByteArray withDesc(const char* inBefore, const char* inDesc, const char* inAfter)
{
    return QByteArray(inBefore) + inDesc + inAfter;
}

// Shortens the rows below: the group number goes unchanged into "which_photos", and the other
// members default to empty or false, which is how they then appear in the line.
KVWhichPhotosDesc desc(int inGroup, const QStringList& inIds = {}, const QString& inPath = {}, bool inRecurse = false)
{
    KVWhichPhotosDesc d;
    d.which_photos = inGroup;
    d.photo_ids = inIds;
    d.path = inPath;
    d.recurse = inRecurse;
    return d;
}

// A record with just the members that applyValues writes for grading: rating, pick status and
// colour label.
HXRef<KVPhotoInfo> photo(const QString& inUuid, int inRating, int inPick, const QString& inLabel)
{
    HXRef<KVPhotoInfo> p = HXRef<KVPhotoInfo>::make();
    p->setUuid(inUuid);
    p->rating = inRating;
    p->pick_status = inPick;
    p->color_label = inLabel;
    return p;
}

// A request without its "job_id" (drawn anew for each asynchronous command), compact.
QByteArray withoutJobID(QJsonObject inRequest)
{
    // The request was passed by value, so the host's own record keeps its "job_id". Sorted keys
    // and compact output make the rest comparable as exact bytes.
    inRequest.remove(QStringLiteral("job_id"));
    return QJsonDocument(inRequest).toJson(QJsonDocument::Compact);
}

// Commands in the tables below that wait for a reply. The write-only ones, such as
// "select_mask_develop" and "reset_all_develop_adjustments", are not listed because their calls
// return without one. A new row for a command that reads a reply needs its name here.
const QStringList kSyncCommands = {
    "get_looks",        "get_photos_info", "get_photo_count", "get_photo_ids", "get_active_sources",
    "get_kavora_presets", "select_photo",  "set_selected_photos", "apply_values", "apply_look",
    "apply_style",      "apply_default_wb", "batch_photo_settings_database", "update_ai_settings", "set_crop",
};

class KVPluginAPICommandsTest : public LinkFixture {
protected:
    void connectWithEmptyReplies()
    {
        connectLink();
        // An empty object is enough for success: these commands treat absent members as nothing to
        // read.
        for (const QString& cmd : kSyncCommands)
            mHost->setReply(cmd, QJsonObject{});
    }
};

} // namespace

TEST_F(KVPluginAPICommandsTest, SynchronousAndWriteOnlyCommandsWriteTheirExactLines)
{
    // Replies must be set before the table runs, since each call that waits for one would
    // otherwise not get the answer this test counts on.
    connectWithEmptyReplies();
    KVPhotosResult photos;
    KVSelectedPhotosResult selected;
    int count = -1;
    QStringList ids;
    KVActiveSource source;
    QHash<QString, QString> presets;
    KVPhotosResult grades;
    grades.add(photo("p1", 3, 1, "red").get());
    grades.add(photo("p2", 0, -1, "").get());
    KVApplyLookInfo looks;
    looks.add("a", "L1");
    // Two looks for one photo stay two entries in the order they were added, as the expected
    // "apply_look" line shows; they are not merged by photo id.
    looks.add("a", "L2");
    KVStyleSettings exposure;
    exposure.setValue("Exposure", 0.5);
    // The raw flag does not show up in the command: the line expected for
    // setTargetPhotoSettingsDevelop holds nothing but the Exposure value.
    exposure.setRaw(true);
    KVStyleChange change;
    // No develop settings are given to this change, so its line carries an empty "settings" object
    // rather than leaving the member out.
    change.preset_uuids = {"bw"};
    change.masks = {KVMaskEntry{"pu", "", "KV-Skin", 3, 0.5}};
    change.masks_to_remove = {"old"};
    change.apply_crop = true;
    // The angle and the crop edges are exact binary fractions, so they are printed back digit for
    // digit and the line can be compared as text.
    change.crop_angle = 1.5;
    change.crop_left = 0.125;
    change.crop_top = 0.25;
    change.crop_right = 0.875;
    change.crop_bottom = 0.75;
    // Crop and destination masks are left alone to pin their defaults: no crop applied, angle 0, a
    // rectangle from 0,0 to 1,1 and an empty mask list. The mask amount 0.0 is written as plain 0.
    KVBatchPhotoSettings batch;
    batch.src_photo_uuid = "s";
    batch.dst_photo_uuid = "d";
    batch.src_mask_array = {KVMaskEntry{"pi", "mu", "KV-Iris", 6, 0.0}};
    QList<KVMaskEntry> masks;

    // Each row is one call and the full line it must produce. The lambdas refer to the locals
    // above, so the calls run in order against the same result objects.
    const struct {
        const char* name;
        std::function<int()> call;
        QByteArray expected;
    } table[] = {
        {"getLooks", [&] { return mLink->getLooks(KVWhichPhotosDesc(), {"Exposure", "Tint"}, &photos); },
         withDesc(R"({"cmd":"get_looks","keys":["Exposure","Tint"],"which_photos_desc":)", kDefaultDesc, "}")},
        {"getLooks without keys", [&] { return mLink->getLooks(KVWhichPhotosDesc(), {}, &photos); },
         withDesc(R"({"cmd":"get_looks","keys":[],"which_photos_desc":)", kDefaultDesc, "}")},
        {"getPhotosInfo", [&] { return mLink->getPhotosInfo(desc(2), &selected); },
         R"({"cmd":"get_photos_info","which_photos_desc":{"path":"","photo_ids":[],"recurse":false,"which_photos":2}})"},
        {"getPhotoCount", [&] { return mLink->getPhotoCount(desc(5, {}, "/p", true), count); },
         R"({"cmd":"get_photo_count","which_photos_desc":{"path":"/p","photo_ids":[],"recurse":true,"which_photos":5}})"},
        {"getPhotoIds", [&] { return mLink->getPhotoIds(desc(6, {"a", "b"}), ids); },
         R"({"cmd":"get_photo_ids","which_photos_desc":{"path":"","photo_ids":["a","b"],"recurse":false,"which_photos":6}})"},
        {"getActiveSources", [&] { return mLink->getActiveSources(source); }, R"({"cmd":"get_active_sources"})"},
        {"getKavoraPresets", [&] { return mLink->getKavoraPresets(presets); }, R"({"cmd":"get_kavora_presets"})"},
        {"selectPhoto", [&] { return mLink->selectPhoto("next"); }, R"({"cmd":"select_photo","select_method":"next"})"},
        {"setSelectedPhotos", [&] { return mLink->setSelectedPhotos({"a", "b"}); },
         R"({"cmd":"set_selected_photos","photo_ids":["a","b"]})"},
        {"applyValues", [&] { return mLink->applyValues(grades); },
         R"({"cmd":"apply_values","photos":[{"meta_data":{"colorNameForLabel":"red","pickStatus":1,"rating":3},"photo_id":"p1"},)"
         R"({"meta_data":{"colorNameForLabel":"","pickStatus":-1,"rating":0},"photo_id":"p2"}]})"},
        {"applyLook", [&] { return mLink->applyLook(looks); },
         R"({"cmd":"apply_look","look_info":[{"look":"L1","photo_id":"a"},{"look":"L2","photo_id":"a"}]})"},
        {"setTargetPhotoSettingsDevelop", [&] { return mLink->setTargetPhotoSettingsDevelop(exposure); },
         R"({"cmd":"set_target_photo_settings_develop","develop_settings":{"Exposure":0.5}})"},
        {"selectMaskDevelop", [&] { return mLink->selectMaskDevelop("m1"); }, R"({"cmd":"select_mask_develop","mask_id":"m1"})"},
        // An id holding quotes stays one string: it cannot add members to the command.
        {"deleteMaskDevelop", [&] { return mLink->deleteMaskDevelop(R"(x","cmd":"undo)"); },
         R"({"cmd":"delete_mask_develop","mask_id":"x\",\"cmd\":\"undo"})"},
        {"resetAllDevelopAdjustments", [&] { return mLink->resetAllDevelopAdjustments(); },
         R"({"cmd":"reset_all_develop_adjustments"})"},
        {"applyStyle", [&] { return mLink->applyStyle(change, masks); },
         R"({"apply_crop":true,"cmd":"apply_style","crop_angle":1.5,"crop_rect":{"bottom":0.75,"left":0.125,"right":0.875,"top":0.25},)"
         R"("mask_array":[{"mask_amount":0.5,"mask_name":"KV-Skin","mask_type":3,"mask_uuid":"","preset_uuid":"pu"}],)"
         R"("masks_to_remove":["old"],"preset_uuids":["bw"],"settings":{}})"},
        {"applyDefaultWB", [&] { return mLink->applyDefaultWB(desc(2), "wb"); },
         R"({"cmd":"apply_default_wb","preset_uuid":"wb","which_photos_desc":{"path":"","photo_ids":[],"recurse":false,"which_photos":2}})"},
        {"batchPhotoSettingsDatabase", [&] { return mLink->batchPhotoSettingsDatabase(batch, masks); },
         R"({"apply_crop":false,"cmd":"batch_photo_settings_database","crop_angle":0,"crop_rect":{"bottom":1,"left":0,"right":1,"top":0},)"
         R"("dst_mask_array":[],"dst_photo_uuid":"d","masks_to_remove":[],"settings":{},)"
         R"("src_mask_array":[{"mask_amount":0,"mask_name":"KV-Iris","mask_type":6,"mask_uuid":"mu","preset_uuid":"pi"}],"src_photo_uuid":"s"})"},
        {"updateAISettings", [&] { return mLink->updateAISettings({"a"}); }, R"({"cmd":"update_ai_settings","photo_ids":["a"]})"},
        {"setCrop", [&] { return mLink->setCrop(0, 0.25, 1, 0.75, -2); },
         R"({"cmd":"set_crop","crop_angle":-2,"crop_rect":{"bottom":0.75,"left":0,"right":1,"top":0.25}})"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // Taken before the call, so that lineAt looks for the line this row causes and not for one
        // of an earlier row.
        const int before = lineCount();
        EXPECT_EQ(row.call(), kHXStatusOK);
        // Must come before the count is compared: a write-only command may return before the host
        // has read its line, and lineAt waits for that. The count after it then shows that the
        // call wrote exactly one line.
        EXPECT_EQ(lineAt(before), row.expected);
        EXPECT_EQ(lineCount(), before + 1);
    }
}

TEST_F(KVPluginAPICommandsTest, AsynchronousCommandsWriteTheirExactRequests)
{
    // No replies are prepared here; the host's own completions are enough for these commands to
    // return OK.
    connectLink();
    KVExportSettings settings;
    settings.folder.setPath("/tmp/e");
    settings.format = KVExportSettings::kFormatTIFF;
    settings.depth = 16;
    settings.max_size = 2048;
    settings.resize_long_edge = true;
    KVExportResults results;
    KVStyleSettings develop;
    develop.setValue("Exposure", 1);
    QJsonDocument all;
    // The cmd column does not take part in the call. It picks the rule by which the job id is
    // checked after each row.
    const struct {
        const char* name;
        const char* cmd;
        std::function<int()> call;
        QByteArray expected;
    } table[] = {
        {"exportPhotos", "export_photos", [&] { return mLink->exportPhotos(settings, desc(6, {"a"}), &results); },
         R"({"cmd":"export_photos","export_settings":{"depth":16,"folder":"/tmp/e","format":"TIFF","max_size":2048,"resize_long_edge":true},)"
         R"("which_photos_desc":{"path":"","photo_ids":["a"],"recurse":false,"which_photos":6}})"},
        {"exportPhotos with uuid", "export_photos",
         [&] {
             // Works on a copy, so the first row's settings stay as they were. The "uuid" member
             // appears only in this row's line, which shows that it is left out when not set.
             KVExportSettings withUuid = settings;
             withUuid.uuid = "U";
             // Not one of the known formats: it is still sent, with an empty "format" text, and
             // the call does not fail.
             withUuid.format = 7;
             return mLink->exportPhotos(withUuid, desc(1), &results);
         },
         R"({"cmd":"export_photos","export_settings":{"depth":16,"folder":"/tmp/e","format":"","max_size":2048,"resize_long_edge":true},)"
         R"("uuid":"U","which_photos_desc":{"path":"","photo_ids":[],"recurse":false,"which_photos":1}})"},
        {"exportLumivaneData", "export_lumivane_data", [&] { return mLink->exportLumivaneData(HXQtPath("/tmp/t/S1.jpg"), develop); },
         R"({"cmd":"export_lumivane_data","develop_settings":{"Exposure":1},"export_settings":{"depth":8,"folder":"/tmp/t",)"
         R"("format":"JPEG","max_size":512,"name":"S1","resize_long_edge":false,"single_photo":true}})"},
        {"getAllPhotoSettingsDatabase", "get_all_photo_settings_database",
         [&] { return mLink->getAllPhotoSettingsDatabase("p1", all); },
         R"({"cmd":"get_all_photo_settings_database","photo_id":"p1"})"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // Whole commands are counted here, because the parsed objects are needed to take the job
        // id out before comparing.
        const int before = int(mHost->receivedCommands().size());
        // The call blocks until its completion message is dispatched, and that happens on this
        // thread, so the call itself has to run on a worker.
        EXPECT_EQ(onWorker(row.call), kHXStatusOK);
        const QList<QJsonObject> commands = mHost->receivedCommands();
        // Stops before last() would be used on a list without the new command.
        ASSERT_EQ(commands.size(), before + 1);
        EXPECT_EQ(withoutJobID(commands.last()), row.expected);
        const QString jobID = commands.last().value("job_id").toString();
        // The training export takes its job id from the file: "/tmp/t/S1.jpg" gives folder
        // "/tmp/t", name "S1" and job id "S1". The other commands get a drawn id, of which only
        // its presence can be checked.
        if (QByteArray(row.cmd) == "export_lumivane_data")
            EXPECT_EQ(jobID, "S1");
        else
            EXPECT_FALSE(jobID.isEmpty());
    }
    // The training export's job was removed: a second export of the same name completes.
    EXPECT_EQ(onWorker([&] { return mLink->exportLumivaneData(HXQtPath("/tmp/t/S1.jpg"), develop); }), kHXStatusOK);

    // On the GUI thread the completion could never be dispatched: refused, nothing written.
    const int before = lineCount();
    // Filled with an array because a reply would leave an object here; if it is still an array
    // after the refused call, the output was not touched.
    all = QJsonDocument(QJsonArray{1});
    EXPECT_EQ(mLink->exportPhotos(settings, desc(1), &results), kHXStatusBadInput);
    EXPECT_EQ(mLink->exportLumivaneData(HXQtPath("/tmp/t/S2.jpg"), develop), kHXStatusBadInput);
    EXPECT_EQ(mLink->getAllPhotoSettingsDatabase("p1", all), kHXStatusBadInput);
    EXPECT_TRUE(all.isArray());   // untouched
    EXPECT_EQ(lineCount(), before);
}

TEST_F(KVPluginAPICommandsTest, PhotoQueryRepliesAreReadMemberByMember)
{
    connectLink();
    // getLooks: a uuid listed twice keeps its first record; missing or mistyped "infos" adds nothing.
    KVPhotosResult photos;
    mHost->setReply("get_looks", QJsonObject{{"infos", QJsonArray{QJsonObject{{"uuid", "a"}, {"look_info", "first"}},
                                                                   QJsonObject{{"uuid", "a"}, {"look_info", "second"}},
                                                                   QJsonObject{{"uuid", "b"}}}}});
    // "a" keeps "first", and "b" is added although its entry has nothing but a uuid.
    ASSERT_EQ(mLink->getLooks(KVWhichPhotosDesc(), {}, &photos), kHXStatusOK);
    ASSERT_EQ(photos.ids(), QStringList({"a", "b"}));
    EXPECT_EQ(photos.photoInfo("a")->look_info, "first");
    // One reply lacks "infos" and one has a text in its place. Both count as success, and the two
    // records from the first call stay, since getLooks adds to the result and does not clear it.
    for (const QJsonObject& reply : {QJsonObject{}, QJsonObject{{"infos", "a"}}}) {
        mHost->setReply("get_looks", reply);
        EXPECT_EQ(mLink->getLooks(KVWhichPhotosDesc(), {}, &photos), kHXStatusOK);
        EXPECT_EQ(photos.count(), 2);
    }

    // getPhotosInfo: each member only when present.
    KVSelectedPhotosResult selected;
    mHost->setReply("get_photos_info", QJsonObject{{"infos", QJsonArray{QJsonObject{{"uuid", "a"}}}},
                                                    {"super_selected_photo_id", "a"}});
    ASSERT_EQ(mLink->getPhotosInfo(desc(2), &selected), kHXStatusOK);
    EXPECT_EQ(selected.count(), 1);
    // A number where a text is expected is passed over, so the id "a" from the reply before stays.
    // The call still succeeds.
    mHost->setReply("get_photos_info", QJsonObject{{"super_selected_photo_id", 5}});
    ASSERT_EQ(mLink->getPhotosInfo(desc(2), &selected), kHXStatusOK);
    EXPECT_EQ(selected.super_selected_photo_id, "a");

    // getPhotoCount: 0 unless a whole number came back, and 0 after any failure.
    const struct {
        QJsonObject reply;
        // The text "7" and the fraction 2.5 are not converted or rounded; both read as 0, as does
        // a missing member.
        int count;
    } counts[] = {{{{"num_photos", 7}}, 7}, {{{"num_photos", "7"}}, 0}, {{{"num_photos", 2.5}}, 0}, {{}, 0}};
    for (const auto& row : counts) {
        // Starts at -1 so that a 0 afterwards shows the call wrote it.
        int count = -1;
        mHost->setReply("get_photo_count", row.reply);
        EXPECT_EQ(mLink->getPhotoCount(desc(2), count), kHXStatusOK);
        EXPECT_EQ(count, row.count);
    }
    int count = -1;
    // The fault spoils one reply and is then gone, so the queries after this one are answered
    // normally. The count is still set to 0, which keeps a caller that ignores the status from
    // using an old number.
    mHost->setFault("get_photo_count", Fault::invalid().once());
    EXPECT_EQ(mLink->getPhotoCount(desc(2), count), kHXStatusBadInput);
    EXPECT_EQ(count, 0);

    // getPhotoIds: emptied first; a non-string element reads as the empty text.
    QStringList ids{"stale"};
    mHost->setReply("get_photo_ids", QJsonObject{{"photo_ids", QJsonArray{"a", 1, "b"}}});
    ASSERT_EQ(mLink->getPhotoIds(desc(2), ids), kHXStatusOK);
    // The number keeps its place as an empty text instead of being dropped, so positions still
    // match the reply's array.
    EXPECT_EQ(ids, QStringList({"a", "", "b"}));
    mHost->setReply("get_photo_ids", QJsonObject{});
    ASSERT_EQ(mLink->getPhotoIds(desc(2), ids), kHXStatusOK);
    // The list held three ids from the call before; a reply without the member leaves it empty,
    // not unchanged.
    EXPECT_TRUE(ids.isEmpty());

    // getKavoraPresets: the first uuid of a name stays; the table is not emptied first.
    QHash<QString, QString> presets{{"Kept", "k"}};
    mHost->setReply("get_kavora_presets",
                    QJsonObject{{"preset_infos", QJsonArray{QJsonObject{{"preset_name", "Iris"}, {"uuid", "1"}},
                                                            QJsonObject{{"preset_name", "Iris"}, {"uuid", "2"}},
                                                            QJsonObject{{"uuid", "3"}}, QJsonObject{{"uuid", "4"}}, "junk"}}});
    ASSERT_EQ(mLink->getKavoraPresets(presets), kHXStatusOK);
    EXPECT_EQ(presets.value("Iris"), "1");
    // An entry without a name is stored under the empty name. There too the first uuid wins, so
    // "4" is ignored.
    EXPECT_EQ(presets.value(""), "3");
    EXPECT_EQ(presets.value("Kept"), "k");
    // "Kept", "Iris" and the nameless entry: the duplicates and the element that is not an object
    // add nothing.
    EXPECT_EQ(presets.size(), 3);

    // getActiveSources reads the whole reply object.
    KVActiveSource source;
    mHost->setReply("get_active_sources",
                    QJsonObject{{"source_type", "LrFolder"}, {"source_name", "Trip"}, {"source_path", "/photos/trip"}});
    ASSERT_EQ(mLink->getActiveSources(source), kHXStatusOK);
    // Follows from the "source_type" text in the reply, not from the path beside it.
    EXPECT_TRUE(source.isFolder());
    EXPECT_EQ(source.source_path.path(), "/photos/trip");
}

TEST_F(KVPluginAPICommandsTest, DevelopRepliesErrorsAndRefusals)
{
    connectLink();
    HXLogCapture log;
    // One entry to start with, so the checks below can tell a list that is added to from one that
    // is cleared or replaced.
    QList<KVMaskEntry> masks{KVMaskEntry{"kept", "", "", 0, 0}};

    // applyStyle: "error_message" is a failure with the text logged; masks come back without amounts.
    mHost->setReply("apply_style", QJsonObject{{"error_message", "X"}, {"mask_array", QJsonArray{QJsonObject{}}}});
    // The reply holds an error and a mask together. The error wins: the mask is not read and the
    // list keeps its single entry.
    EXPECT_EQ(mLink->applyStyle(KVStyleChange(), masks), kHXStatusBadInput);
    EXPECT_TRUE(log.contains("Lightroom failed to apply style X"));
    EXPECT_EQ(masks.size(), 1);
    // An error that is an object and not a text is still a failure; having the member is what
    // counts, not its type.
    mHost->setReply("apply_style", QJsonObject{{"error_message", QJsonObject{{"code", 3}}}});
    EXPECT_EQ(mLink->applyStyle(KVStyleChange(), masks), kHXStatusBadInput);
    mHost->setReply("apply_style",
                    QJsonObject{{"mask_array", QJsonArray{QJsonObject{{"preset_uuid", "p"}, {"mask_uuid", "m"}, {"mask_name", "KV-Teeth"},
                                                                      {"mask_type", 7}, {"mask_amount", 0.9}},
                                                          QJsonObject{{"mask_type", "7"}}}}});
    ASSERT_EQ(mLink->applyStyle(KVStyleChange(), masks), kHXStatusOK);
    // The entry from before plus the two from the reply: masks are appended.
    ASSERT_EQ(masks.size(), 3);
    // The reply said 0.9 for the amount, but it is not taken over and stays 0.
    EXPECT_EQ(masks[1], (KVMaskEntry{"p", "m", "KV-Teeth", 7, 0.0}));
    // The type came as the text "7" and is not converted, so this entry equals a default one. It
    // is still added.
    EXPECT_EQ(masks[2], KVMaskEntry());

    // applyDefaultWB: the error text is logged; an empty id list is never sent.
    mHost->setReply("apply_default_wb", QJsonObject{{"error_message", "Y"}});
    EXPECT_EQ(mLink->applyDefaultWB(desc(2), "wb"), kHXStatusBadInput);
    EXPECT_TRUE(log.contains("Lightroom failed to fixSelectedPhotosDefaultWB Y"));
    mHost->setReply("apply_default_wb", QJsonObject{});
    EXPECT_EQ(mLink->applyDefaultWB(desc(6, {"a"}), "wb"), kHXStatusOK);
    int before = lineCount();
    // This group needs ids, and an empty list is refused before anything is written. Group 2
    // without ids was sent above, so the refusal depends on the group and the list together.
    EXPECT_EQ(mLink->applyDefaultWB(desc(6), "wb"), kHXStatusBadInput);
    EXPECT_EQ(lineCount(), before);

    // batchPhotoSettingsDatabase: both uuids or nothing sent; the reply is a bare array.
    KVBatchPhotoSettings batch;
    batch.src_photo_uuid = "s";
    // Emptied so that the sizes below count the batch command's masks alone.
    masks.clear();
    before = lineCount();
    // First the destination is missing, then the source; each alone is refused, and the unchanged
    // line count shows that nothing was sent in either case.
    EXPECT_EQ(mLink->batchPhotoSettingsDatabase(batch, masks), kHXStatusBadInput);
    batch.src_photo_uuid.clear();
    batch.dst_photo_uuid = "d";
    EXPECT_EQ(mLink->batchPhotoSettingsDatabase(batch, masks), kHXStatusBadInput);
    EXPECT_EQ(lineCount(), before);
    batch.src_photo_uuid = "s";
    // Here the masks are the elements of the reply itself, while "apply_style" puts them in a
    // "mask_array" member.
    mHost->setReply("batch_photo_settings_database",
                    QJsonArray{QJsonObject{{"mask_uuid", "m1"}, {"mask_type", 1}}, QJsonObject{{"mask_uuid", "m2"}}});
    ASSERT_EQ(mLink->batchPhotoSettingsDatabase(batch, masks), kHXStatusOK);
    ASSERT_EQ(masks.size(), 2);
    EXPECT_EQ(masks[0].mask_uuid, "m1");
    EXPECT_EQ(masks[0].mask_type, 1);
    mHost->setReply("batch_photo_settings_database", QJsonObject{{"mask_array", QJsonArray{QJsonObject{}}}});
    // An object with "mask_array" is not the expected form: its masks are not read, yet the call
    // returns OK and the list keeps its two entries.
    ASSERT_EQ(mLink->batchPhotoSettingsDatabase(batch, masks), kHXStatusOK);
    EXPECT_EQ(masks.size(), 2);
    // A host that reports a failure has not synced the photo.
    mHost->setReply("batch_photo_settings_database", QJsonObject{{"error_message", "Z"}});
    // An object is otherwise accepted without masks, so "error_message" has to be looked for
    // separately. The log line names the destination photo, "d".
    EXPECT_EQ(mLink->batchPhotoSettingsDatabase(batch, masks), kHXStatusBadInput);
    EXPECT_TRUE(log.contains("Lightroom failed to sync settings to d: Z"));
    EXPECT_EQ(masks.size(), 2);

    // getAllPhotoSettingsDatabase: the completion's object, or an empty one.
    QJsonDocument all;
    mHost->setReply("get_all_photo_settings_database", QJsonObject{{"raw_photo_settings", QJsonObject{{"Exposure2012", 1}}}});
    // Runs on a worker because the reply arrives as a completion dispatched on this thread.
    ASSERT_EQ(onWorker([&] { return mLink->getAllPhotoSettingsDatabase("p", all); }), kHXStatusOK);
    EXPECT_EQ(all.object().value("Exposure2012").toInt(), 1);
    mHost->setReply("get_all_photo_settings_database", QJsonObject{{"raw_photo_settings", "text"}});
    // The text is not an object, so the result becomes an empty one and the Exposure2012 value of
    // the call before is gone. The status is OK: a caller can tell this from a full reply only by
    // looking at the object.
    ASSERT_EQ(onWorker([&] { return mLink->getAllPhotoSettingsDatabase("p", all); }), kHXStatusOK);
    EXPECT_TRUE(all.isObject());
    EXPECT_TRUE(all.object().isEmpty());

    // exportPhotos: the completion's "results"; a missing member adds nothing.
    KVExportResults results;
    mHost->setReply("export_photos", QJsonObject{{"results", QJsonArray{QJsonObject{{"photoID", "a"}, {"path", "/e/a.jpg"}},
                                                                        QJsonObject{{"photoID", "b"}, {"path", "/e/b.jpg"}}}}});
    ASSERT_EQ(onWorker([&] { return mLink->exportPhotos(KVExportSettings(), desc(6, {"a", "b"}), &results); }), kHXStatusOK);
    EXPECT_EQ(results.count(), 2);
    mHost->setReply("export_photos", QJsonObject{});
    // The results object is used again and not cleared, so the count stays at 2 from the first
    // export.
    ASSERT_EQ(onWorker([&] { return mLink->exportPhotos(KVExportSettings(), desc(6, {"c"}), &results); }), kHXStatusOK);
    EXPECT_EQ(results.count(), 2);
}

TEST_F(KVPluginAPICommandsTest, AReplyThatIsNotJsonFailsEveryCommand)
{
    connectLink();
    // Unlike the fault set with once(), this one stays, so each call in the loop gets a reply that
    // cannot be parsed.
    mHost->setFault("", Fault::invalid());
    KVPhotosResult photos;
    KVSelectedPhotosResult selected;
    int count = 0;
    QStringList ids;
    KVActiveSource source;
    QHash<QString, QString> presets;
    QList<KVMaskEntry> masks;
    KVBatchPhotoSettings batch;
    // Both uuids are needed: without them the batch call would be refused before sending, with the
    // same status, and the test would prove nothing about the reply.
    batch.src_photo_uuid = "s";
    batch.dst_photo_uuid = "d";
    // One call for each command in kSyncCommands. Write-only commands do not belong here, since
    // they read no reply that could be bad.
    const std::function<int()> calls[] = {
        [&] { return mLink->getLooks(KVWhichPhotosDesc(), {}, &photos); },
        [&] { return mLink->getPhotosInfo(desc(2), &selected); },
        [&] { return mLink->getPhotoCount(desc(2), count); },
        [&] { return mLink->getPhotoIds(desc(2), ids); },
        [&] { return mLink->getActiveSources(source); },
        [&] { return mLink->getKavoraPresets(presets); },
        [&] { return mLink->selectPhoto("first"); },
        [&] { return mLink->setSelectedPhotos({"a"}); },
        [&] { return mLink->applyValues(photos); },
        [&] { return mLink->applyLook(KVApplyLookInfo()); },
        [&] { return mLink->applyStyle(KVStyleChange(), masks); },
        [&] { return mLink->applyDefaultWB(desc(2), "wb"); },
        [&] { return mLink->batchPhotoSettingsDatabase(batch, masks); },
        [&] { return mLink->updateAISettings({"a"}); },
        [&] { return mLink->setCrop(0, 0, 1, 1, 0); },
    };
    int index = 0;
    for (const auto& call : calls) {
        // The table has no names, so the position is what a failure message gives to find the
        // call.
        SCOPED_TRACE(index++);
        EXPECT_EQ(call(), kHXStatusBadInput);
    }
    // A reply that fails to parse must leave nothing behind in the caller's containers.
    EXPECT_TRUE(photos.isEmpty());
    EXPECT_TRUE(presets.isEmpty());
    EXPECT_TRUE(masks.isEmpty());
}

TEST(KVPluginAPICommandsOfflineTest, ApplyLookLogsTheIndentedRequestEvenWhenTheWriteFails)
{
    // Never connected, so the write has nowhere to go and applyLook must fail.
    KVPluginAPI link;
    KVApplyLookInfo looks;
    looks.add("a", "L1");
    HXLogCapture log;
    EXPECT_NE(link.applyLook(looks), kHXStatusOK);
    // The space after the colon appears only in indented JSON; the compact line written to the
    // host has none. Finding it shows that the readable form was logged, and that this does not
    // depend on the write succeeding.
    EXPECT_TRUE(log.contains("\"look_info\": ["));
    EXPECT_TRUE(log.contains("\"photo_id\": \"a\""));
}
