// The link's records and their JSON.

#include "Common/App/PluginAPI/KVActiveSource.h"
#include "Common/App/PluginAPI/KVApplyLookInfo.h"
#include "Common/App/PluginAPI/KVExportResults.h"
#include "Common/App/PluginAPI/KVExportSettings.h"
#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/PluginAPI/KVSelectedPhotosResult.h"
#include "Common/App/PluginAPI/KVTargetPhotoChangedMsg.h"
#include "Common/App/PluginAPI/KVTargetPhotoSettingsChangedMsg.h"
#include "Common/App/PluginAPI/KVWhichPhotosDesc.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Feeds small JSON texts to the plugin records and checks the fields they end up with, or compares
// the JSON that the records write with a literal. Raw text becomes JSON values through two small
// parsing helpers, while a third flattens an object to bytes so that its whole output is compared
// at once. Much of the checking concerns input that is incomplete, mistyped or repeated, where a
// record is expected to fall back to a default or keep the first entry rather than fail. The tests
// share no state and can run in any order.
QJsonObject obj(const char* inJson)
{
    return QJsonDocument::fromJson(inJson).object();
}
// Text that does not parse, or whose top level is not an array, gives an empty array rather than
// an error, so a typo in a literal shows up as failed expectations further down.
QJsonArray arr(const char* inJson)
{
    return QJsonDocument::fromJson(inJson).array();
}
// QJsonObject keeps its keys sorted, so the bytes have a fixed alphabetical key order however the
// record inserted them. That is what makes comparing with a literal possible.
QByteArray compact(const QJsonObject& inObject)
{
    return QJsonDocument(inObject).toJson(QJsonDocument::Compact);
}

// The returned HXRef holds a reference of its own. Where a test passes photo(...).get() to a set,
// that temporary goes away at the end of the statement, so the photo lives on only through the
// reference the set took. The path follows from the id: "q" gives "/photos/q.jpg", which the
// lookup by path relies on.
HXRef<KVPhotoInfo> photo(const QString& inUuid, int inRating = 0)
{
    HXRef<KVPhotoInfo> p = HXRef<KVPhotoInfo>::make();
    p->setUuid(inUuid);
    p->rating = inRating;
    p->path.setPath("/photos/" + inUuid + ".jpg");
    return p;
}

} // namespace

TEST(KVPhotoInfo, RoundTripsEveryField)
{
    KVPhotoInfo source;
    source.path.setPath("/photos/a.dng");
    source.gpsText = "N 1";
    source.logName = "a";
    source.setUuid("u1");
    source.file_format = "DNG";
    source.look_info = "{\"Exposure\":1}";
    // Too large for 32 bits, so narrowing the date to an int anywhere on the way would fail the
    // comparison below.
    source.capture_date = 1700000000123;
    source.is_video = true;
    source.dimensions = QSize(6000, 4000);
    source.cropped_dimensions = QSize(5000, 3000);
    source.pick_status = -1;
    source.rating = 4;
    source.color_label = "red";

    // The object is not empty on purpose: toJson must replace the old rating of 0 with 4 and leave
    // "other" alone.
    QJsonObject json{{"other", 1}, {"rating", 0}};
    source.toJson(json);
    EXPECT_EQ(json.size(), 12);               // eleven keys plus the one that was there
    EXPECT_EQ(json.value("other").toInt(), 1);

    KVPhotoInfo back;
    back.fromJson(json);
    EXPECT_EQ(back.path, source.path);
    EXPECT_EQ(back.uuid(), source.uuid());
    EXPECT_EQ(back.file_format, source.file_format);
    EXPECT_EQ(back.look_info, source.look_info);
    EXPECT_EQ(back.capture_date, source.capture_date);
    EXPECT_EQ(back.is_video, source.is_video);
    EXPECT_EQ(back.dimensions, source.dimensions);
    EXPECT_EQ(back.cropped_dimensions, source.cropped_dimensions);
    EXPECT_EQ(back.pick_status, source.pick_status);
    EXPECT_EQ(back.rating, source.rating);
    EXPECT_EQ(back.color_label, source.color_label);
    // These two are set in the source but have no key in the JSON: thirteen fields are assigned,
    // eleven are written.
    EXPECT_TRUE(back.gpsText.isEmpty());
    EXPECT_TRUE(back.logName.isEmpty());
}

TEST(KVPhotoInfo, MistypedValuesReadAsDefaults)
{
    KVPhotoInfo info;
    // Values are not converted between JSON types: the number 1 is not true and the string "1" is
    // not 1. JSON has a single number type, so 3.0 reads as the integer 3, while 1.5 is not whole
    // and falls back to 0. A size with only a width keeps it and gets height 0.
    info.fromJson(obj(R"({"is_video":1,"rating":3.0,"pick_status":"1","capture_date":1.5,
                          "dimensions":[1,2],"cropped_dimensions":{"width":7},"uuid":5})"));
    EXPECT_FALSE(info.is_video);
    EXPECT_EQ(info.rating, 3);
    EXPECT_EQ(info.pick_status, 0);
    EXPECT_EQ(info.capture_date, 0);
    EXPECT_EQ(info.dimensions, QSize(0, 0));
    EXPECT_EQ(info.cropped_dimensions, QSize(7, 0));
    EXPECT_TRUE(info.uuid().isEmpty());
}

TEST(KVPhotosResult, FirstRecordOfAUuidWins)
{
    KVPhotosResult set;
    // Five entries leave three records. The second "b" is dropped with its rating of 5, and the
    // two empty objects both read as id "", so they count as one.
    set.fromJson(arr(R"([{"uuid":"b","rating":1},{"uuid":"a"},{"uuid":"b","rating":5},{},{}])"));
    EXPECT_EQ(set.ids(), QStringList({"b", "a", ""}));
    EXPECT_EQ(set.photoInfo("b")->rating, 1);

    HXRef<KVPhotoInfo> again = photo("a", 3);
    EXPECT_FALSE(set.addPhotoInfo(again.get()));
    EXPECT_EQ(again->refCount(), 1);            // the set took no reference
    EXPECT_EQ(set.count(), 3);
}

TEST(KVPhotosResult, WritesInListOrderAndReadsBack)
{
    KVPhotosResult set;
    // Neither sorted nor reversed, so a set that wrote its records in key order would be caught.
    const QStringList uuids = {"z", "m", "a", "q", "c", "x", "b"};
    for (const QString& uuid : uuids)
        set.addPhotoInfo(photo(uuid).get());
    const QJsonArray json = set.toJson();
    ASSERT_EQ(json.size(), uuids.size());
    for (int i = 0; i < uuids.size(); ++i)
        EXPECT_EQ(json.at(i).toObject().value("uuid").toString(), uuids.at(i));
    KVPhotosResult back;
    back.fromJson(json);
    EXPECT_EQ(back.ids(), uuids);
    // Compares pointers: both lookups must reach the same record, not equal ones.
    EXPECT_EQ(back.photoInfoForPath(HXQtPath("/photos/q.jpg")), back.photoInfo("q"));
}

TEST(KVPhotosResult, AppendSharesCopyPhotosToCopies)
{
    KVPhotosResult source;
    source.addPhotoInfo(photo("a", 1).get());
    source.addPhotoInfo(photo("b", 2).get());

    KVPhotosResult shared;
    shared.append(source);
    EXPECT_EQ(shared.photoInfo("a"), source.photoInfo("a"));
    // One reference for each set; the temporary from photo() has already let go of its own.
    EXPECT_EQ(source.photoInfo("a")->refCount(), 2);

    KVPhotosResult copies;
    // The result follows the order of the requested ids, not that of the source, and an unknown id
    // is skipped.
    source.copyPhotosTo({"b", "missing", "a"}, copies);
    EXPECT_EQ(copies.ids(), QStringList({"b", "a"}));
    EXPECT_NE(copies.photoInfo("a"), source.photoInfo("a"));
    copies.photoInfo("a")->rating = 5;
    EXPECT_EQ(source.photoInfo("a")->rating, 1);

    KVPhotosResult untouched;
    // An empty id list means no photos, not all of them.
    source.copyPhotosTo({}, untouched);
    source.copyPhotosTo({"nope"}, untouched);
    EXPECT_TRUE(untouched.isEmpty());

    HXRef<KVPhotosResult> subset = HXRef<KVPhotosResult>::adopt(source.createSubset({"b"}));
    EXPECT_EQ(subset->ids(), QStringList({"b"}));
}

TEST(KVSelectedPhotosResult, ReadsEntriesInReplyOrder)
{
    KVSelectedPhotosResult result;
    result.fromJson(arr(R"([
        {"uuid":"a","path":"/p/a.cr2","file_format":"RAW","mask_ids":["m1",7,"m2"],"is_video":false,
         "Temperature":5200,"Tint":4,"dimensions":{"width":6000,"height":4000},"orientation":"BC"},
        {"uuid":"b","orientation":"bc"},
        {"uuid":"a","path":"/p/second.jpg"},
        "not an object"])"));
    // The id list keeps one entry for each array element, repeats included, and the string element
    // stands in it as "". The count is of distinct ids: "a", "b" and "" make 3.
    EXPECT_EQ(result.uuids(), QStringList({"a", "b", "a", ""}));
    EXPECT_EQ(result.count(), 3);
    KVSelectedPhotoInfo a;
    ASSERT_TRUE(result.getPhotoInfo("a", a));
    EXPECT_EQ(a.path, "/p/a.cr2");
    // A mask id that is not a string becomes "" instead of being dropped, so the others keep their
    // positions.
    EXPECT_EQ(a.mask_ids, QStringList({"m1", "", "m2"}));
    EXPECT_EQ(a.temperature, 5200);
    EXPECT_EQ(a.tint, 4);
    EXPECT_EQ(a.dimensions, QSize(6000, 4000));
    EXPECT_EQ(a.orientation, 6);
    KVSelectedPhotoInfo b;
    ASSERT_TRUE(result.getPhotoInfo("b", b));
    // The match is case-sensitive: "BC" gives 6, but "bc" is not recognised and gives 1.
    EXPECT_EQ(b.orientation, 1);
    KVSelectedPhotoInfo kept;
    kept.path = "kept";
    // A miss returns false and leaves the caller's record as it was.
    EXPECT_FALSE(result.getPhotoInfo("zzz", kept));
    EXPECT_EQ(kept.path, "kept");
}

TEST(KVTargetPhotoChangedMsg, ReadsPresentKeysOnly)
{
    KVTargetPhotoChangedMsg onlyId;
    onlyId.fromJson(obj(R"({"message":"target_photo_changed","photo_id":"p"})"));
    EXPECT_EQ(onlyId.photo_id, "p");
    // Without the key the orientation stays 0, which differs from the 1 that an unrecognised text
    // such as "XY" gives below.
    EXPECT_EQ(onlyId.orientation, 0);
    EXPECT_EQ(onlyId.dimensions, QSize(0, 0));
    EXPECT_EQ(onlyId.crop_rect, KVCropRect());

    KVTargetPhotoChangedMsg full;
    full.masks.insert("stale");
    full.fromJson(obj(R"({"photo_id":"p","photo_path":"/a.jpg","module_name":"develop",
        "masks":[{"ID":"m1"},{"ID":"m1"},{}],"settings":{"Exposure":0.5,"Texture":2},
        "black_and_white_enabled":true,"crop_angle":1.5,"crop_rect":{"left":0.1,"right":0.9},
        "dimensions":{"width":30,"height":20},"orientation":"XY"})"));
    // A present "masks" key replaces the set, so "stale" is gone. The repeated "m1" collapses and
    // the object without an ID adds "".
    EXPECT_EQ(full.masks, QSet<QString>({"m1", ""}));
    // Two settings come in but only Exposure is kept; Texture is ignored.
    EXPECT_EQ(full.settings.values().size(), 1);
    EXPECT_EQ(full.settings.value("Exposure"), 0.5);
    EXPECT_TRUE(full.black_and_white_enabled);
    EXPECT_FLOAT_EQ(full.crop_angle, 1.5f);
    EXPECT_EQ(full.crop_rect.left, 0.1);
    EXPECT_EQ(full.crop_rect.top, 0.0);
    EXPECT_EQ(full.crop_rect.right, 0.9);
    EXPECT_EQ(full.crop_rect.bottom, 0.0);
    EXPECT_EQ(full.dimensions, QSize(30, 20));
    EXPECT_EQ(full.orientation, 1);
}

TEST(KVTargetPhotoSettingsChangedMsg, MaskIdsAddToTheSet)
{
    KVTargetPhotoSettingsChangedMsg msg;
    msg.mask_ids.insert("old");
    msg.fromJson(obj(R"({"photo_id":"p","mask_id":"m","mask_ids":["a",3],"settings":{"local_Amount":40},
                         "crop_angle":"x","crop_rect":{"top":0.2}})"));
    EXPECT_EQ(msg.photo_id, "p");
    EXPECT_EQ(msg.mask_id, "m");
    // Unlike the masks of the message above, these ids join what the set already holds, so "old"
    // survives. The number 3 adds "", and the single mask_id stays out of the set.
    EXPECT_EQ(msg.mask_ids, QSet<QString>({"old", "a", ""}));
    EXPECT_EQ(msg.settings.value("local_Amount"), 40);
    EXPECT_EQ(msg.crop_angle, 0.0f);
    EXPECT_EQ(msg.crop_rect.top, 0.2);
}

TEST(KVActiveSource, PathOnlyForAFolder)
{
    // A path is kept only when the type is exactly "LrFolder": the lower-case spelling and the
    // collection both lose theirs. The first row also shows the trailing slash being removed.
    const struct { const char* json; const char* type; const char* path; } cases[] = {
        {R"({"source_type":"LrFolder","source_name":"Trip","source_path":"/photos/trip/"})", "LrFolder", "/photos/trip"},
        {R"({"source_type":"lrfolder","source_path":"/photos/trip"})", "lrfolder", ""},
        {R"({"source_type":"LrCollection","source_name":"Best","source_path":"/x"})", "LrCollection", ""},
        {R"({})", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        KVActiveSource source;
        source.fromJson(obj(c.json));
        EXPECT_EQ(source.source_type, QString::fromLatin1(c.type));
        EXPECT_EQ(source.source_path.path(), QString::fromLatin1(c.path));
    }
}

TEST(KVApplyLookInfo, PairsInOrderWithDuplicates)
{
    KVApplyLookInfo looks;
    looks.add("p1", "L1");
    looks.add("p2", "L2");
    // A second look for the same photo is a further pair; it neither replaces nor merges with the
    // first.
    looks.add("p1", "L3");
    const QJsonArray json = looks.toJson();
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact),
              R"([{"look":"L1","photo_id":"p1"},{"look":"L2","photo_id":"p2"},{"look":"L3","photo_id":"p1"}])");
    KVApplyLookInfo back;
    back.fromJson(json);
    EXPECT_EQ(back.looks(), looks.looks());
}

TEST(KVExportRecords, SettingsAndResults)
{
    KVExportSettings settings;
    EXPECT_EQ(compact(settings.toJson()), R"({"depth":8,"folder":"","format":"JPEG","max_size":512,"resize_long_edge":false})");
    settings.folder.setPath("/tmp/export");
    settings.format = KVExportSettings::kFormatTIFF;
    settings.depth = 16;
    settings.max_size = 2048;
    settings.resize_long_edge = true;
    EXPECT_EQ(compact(settings.toJson()), R"({"depth":16,"folder":"/tmp/export","format":"TIFF","max_size":2048,"resize_long_edge":true})");
    settings.format = 7;
    // An unknown format number yields no name. Qt treats null and empty strings as equal, so this
    // holds whether the key is missing or its text is empty.
    EXPECT_EQ(settings.toJson().value("format").toString(), QString());

    KVExportResults results;
    // The first path for each id wins here too, and the two entries without an id share "", so
    // four entries give two results.
    results.fromJson(arr(R"([{"photoID":"a","path":"/1.jpg"},{"photoID":"a","path":"/2.jpg"},{"path":"/3.jpg"},{"path":"/4.jpg"}])"));
    EXPECT_EQ(results.count(), 2);
    // Must be an ASSERT, since the next line dereferences the result and find returns null for an
    // unknown id.
    ASSERT_TRUE(results.find("a"));
    EXPECT_EQ(results.find("a")->path, "/1.jpg");
    EXPECT_EQ(results.find("")->path, "/3.jpg");
    EXPECT_EQ(results.find("b"), nullptr);
    KVExportResults empty;
    empty.fromJson(QJsonArray());
    EXPECT_EQ(empty.count(), 0);
}

TEST(KVWhichPhotosDesc, AlwaysFourMembers)
{
    KVWhichPhotosDesc desc;
    EXPECT_EQ(compact(desc.toJson()), R"({"path":"","photo_ids":[],"recurse":false,"which_photos":1})");
    desc.which_photos = KVWhichPhotosDesc::kPhotoIds;
    desc.photo_ids = {"z", "a"};
    desc.recurse = true;
    desc.path = "/f";
    KVWhichPhotosDesc back;
    back.fromJson(desc.toJson());
    // Compares with the number instead of kPhotoIds, so renumbering the constant, and with it the
    // JSON value, fails here.
    EXPECT_EQ(back.which_photos, 6);
    EXPECT_EQ(back.photo_ids, QStringList({"z", "a"}));
    EXPECT_TRUE(back.recurse);
    EXPECT_EQ(back.path, "/f");
}
