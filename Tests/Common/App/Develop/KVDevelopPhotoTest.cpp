// The develop record: its JSON, its reconciliation with Lightroom, the values it sends and the
// crop it hands Lightroom.

#include "Common/App/Develop/KVDevelopPhoto.h"
#include "Common/App/Develop/KVDevelopPreset.h"
#include "Common/App/Support/KVDevelopDefaults.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Restores the process-wide values each test may change.
class KVDevelopPhotoTest : public ::testing::Test {
protected:
    // Googletest runs this even when a fatal assertion ended the test early, so a changed bias or
    // amount does not leak into the next test of the process.
    void TearDown() override
    {
        gAutoDevelopDefaultAmount = 1.0f;
        gAutoDevelopContrastBias = 0.0f;
        gAutoDevelopTemperatureBias = 0.0f;
        gAutoDevelopVibranceBias = 0.0f;
        gCropAspectRatio = 0;
        gAutoDevelopModelVersion = -1;
    }
};

QJsonObject object(const char* inJson)
{
    // Text that does not parse yields an empty object, not an error. A typing slip in a literal
    // therefore shows up as a record read from nothing.
    return QJsonDocument::fromJson(QByteArray(inJson)).object();
}

// A record with every field away from its default.
HXRef<KVDevelopPhoto> filledRecord()
{
    // A new field of the record needs a value here that differs from its default. If it kept the
    // default, the round trip could lose it on reading and still compare equal.
    HXRef<KVDevelopPhoto> r = HXRef<KVDevelopPhoto>::make();
    r->photo_id = "p1";
    r->photo_path = "/photos/p1.dng";
    r->auto_develop_model_version = 3;
    r->exposure = 0.25;
    r->contrast = -0.5;
    r->highlights = 0.125;
    r->shadows = 0.3;
    r->whites = -0.2;
    r->blacks = 0.1;
    r->temperature = 5600;
    r->tint = 12;
    r->vibrance = 0.4;
    r->saturation = -0.05;
    r->default_temperature = 5000;
    r->default_tint = 3;
    r->contrast_bias = 0.1;
    r->temperature_bias = 0.2;
    r->vibrance_bias = -0.3;
    r->defaults_set = r->lai_computed = r->lai_tone_enabled = r->lai_white_balance_enabled = true;
    r->lai_tone_amount = 0.75f;
    r->lai_white_balance_amount = 1.5f;
    r->tier1 = r->black_and_white_enabled = r->auto_crop_level_enabled = r->auto_crop_level_computed = true;
    r->auto_crop_aspect_ratio = 4;
    r->auto_level_angle = -2.5f;
    r->auto_crop_ri = HXRectF{0.125f, 0.25f, 0.5f, 0.625f};
    r->style_id = "style";
    // Both amounts are exact as floats. In the preset test that narrows amounts, slot 7 therefore
    // comes back unchanged, and only the 0.1 put into slot 3 differs.
    r->masks[3] = KVDevelopMaskSlot{"mask-3", 0.5};
    r->masks[7] = KVDevelopMaskSlot{"mask-7", 1.25};
    r->dimensions = QSize(6000, 4000);
    r->orientation = 6;
    return r;
}

} // namespace

TEST_F(KVDevelopPhotoTest, JsonRoundTripsFreshAndFilledRecords)
{
    for (bool filled : {false, true}) {
        SCOPED_TRACE(filled);
        HXRef<KVDevelopPhoto> written = filled ? filledRecord() : HXRef<KVDevelopPhoto>::make();
        const QJsonObject json = written->toJson().object();
        // One key for each field that filledRecord() sets, with the masks, the crop rectangle and
        // the dimensions counting as one key each. A field added to the JSON changes this number.
        EXPECT_EQ(json.size(), 35);
        EXPECT_EQ(json.value("masks").toArray().size(), 8);
        HXRef<KVDevelopPhoto> read = HXRef<KVDevelopPhoto>::make();
        read->fromJson(json);
        EXPECT_EQ(read->toJson(), written->toJson());
        // Compared directly as well, since two records that both drop a value when written would
        // still have equal JSON.
        EXPECT_EQ(read->masks, written->masks);
        EXPECT_EQ(read->auto_crop_ri, written->auto_crop_ri);
    }
    const QJsonObject fresh = HXRef<KVDevelopPhoto>::make()->toJson().object();
    for (const QJsonValue& mask : fresh.value("masks").toArray())
        EXPECT_EQ(mask.toObject(), object(R"({"mask_id":"","amount":1})"));
    EXPECT_EQ(fresh.value("auto_develop_model_version"), QJsonValue(-1));
    EXPECT_EQ(fresh.value("dimensions").toObject(), object(R"({"width":0,"height":0})"));
}

TEST_F(KVDevelopPhotoTest, DefaultsComeFromProcessValuesAndSurviveSparseJson)
{
    // Set before the record is made, because a record takes these values over as its own. The JSON
    // below names nothing but the photo, so they have to outlast fromJson() too.
    gAutoDevelopDefaultAmount = 0.8f;
    gCropAspectRatio = 3;
    HXRef<KVDevelopPhoto> record = HXRef<KVDevelopPhoto>::make();
    record->fromJson(object(R"({"photo_id":"a"})"));
    EXPECT_EQ(record->photoID(), "a");
    EXPECT_EQ(record->auto_develop_model_version, -1);
    EXPECT_EQ(record->lai_tone_amount, 0.8f);
    EXPECT_EQ(record->lai_white_balance_amount, 0.8f);
    EXPECT_EQ(record->auto_crop_aspect_ratio, 3);
    // Later changes of the process values do not reach an existing record.
    gAutoDevelopDefaultAmount = 0.5f;
    EXPECT_EQ(record->lai_tone_amount, 0.8f);
}

TEST_F(KVDevelopPhotoTest, FromJsonReadsWrongTypesAsEmptyAndBoundsMasks)
{
    struct Case {
        const char* name;
        const char* json;
        std::function<void(const KVDevelopPhoto&)> check;
    };
    const Case cases[] = {
        {"wrong types", R"({"photo_id":7,"lai_tone_enabled":"yes","Exposure":"1","auto_crop_aspect_ratio":2.5,
                            "orientation":null,"auto_crop_ri":[1,2],"dimensions":"big"})",
         [](const KVDevelopPhoto& r) {
             // A value of another JSON type is not converted: the number 7 does not become the
             // text "7", and the text "1" does not become an exposure of 1.
             EXPECT_EQ(r.photo_id, "");
             EXPECT_FALSE(r.lai_tone_enabled);
             EXPECT_EQ(r.exposure, 0.0);
             // 2.5 is not a whole number, so it reads as 0 and is not cut down to 2.
             EXPECT_EQ(r.auto_crop_aspect_ratio, 0);
             EXPECT_EQ(r.orientation, 0);
             EXPECT_EQ(r.auto_crop_ri, HXRectF{});
             EXPECT_EQ(r.dimensions, QSize(0, 0));
         }},
        {"more than eight masks", R"({"masks":[{"mask_id":"m0","amount":0.1},{"mask_id":"m1"},{},{},{},{},{},
                                      {"mask_id":"m7","amount":0.7},{"mask_id":"m8","amount":0.8},{"mask_id":"m9"}]})",
         [](const KVDevelopPhoto& r) {
             EXPECT_EQ(r.masks[0], (KVDevelopMaskSlot{"m0", 0.1}));
             EXPECT_EQ(r.masks[1], (KVDevelopMaskSlot{"m1", 0.0}));   // no amount: 0
             // The array has ten entries, and index 7 is the last one with a slot. m8 and m9 are
             // dropped and must not write past the eight slots.
             EXPECT_EQ(r.masks[7], (KVDevelopMaskSlot{"m7", 0.7}));
             EXPECT_EQ(r.toJson().object().value("masks").toArray().size(), 8);
         }},
        {"fewer masks", R"({"masks":[{"mask_id":"m0","amount":0.5}]})",
         [](const KVDevelopPhoto& r) {
             EXPECT_EQ(r.masks[0], (KVDevelopMaskSlot{"m0", 0.5}));
             // A slot without an entry in the array keeps its default amount of 1. That differs
             // from m1 in the case above, whose entry exists but has no amount and so reads as 0.
             EXPECT_EQ(r.masks[1], KVDevelopMaskSlot());
         }},
        {"masks not an array", R"({"masks":{"mask_id":"m0"}})",
         [](const KVDevelopPhoto& r) { EXPECT_EQ(r.masks[0], KVDevelopMaskSlot()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HXRef<KVDevelopPhoto> record = HXRef<KVDevelopPhoto>::make();
        record->fromJson(object(c.json));
        c.check(*record);
    }
}

// The formulas of the values sent, as a table: results, amount, biases and raw flag in; the
// values out.
TEST_F(KVDevelopPhotoTest, ToneAndWhiteBalanceValues)
{
    struct Case {
        const char* name;
        std::function<void(KVDevelopPhoto&)> set;
        const char* key;
        double expected;
    };
    // Exposure is scaled by the amount, rounded to two decimals and limited to 5: 0.537 * 0.5 =
    // 0.2685 gives 0.27. The other tone values are sent in hundredths with their bias added:
    // contrast (0.5 + 0.1) * 100 = 60. Halves round away from zero, so highlights of -12.5 become
    // -13.
    const Case cases[] = {
        {"exposure two decimals", [](KVDevelopPhoto& r) { r.exposure = 0.537; }, "Exposure", 0.54},
        {"exposure at half amount", [](KVDevelopPhoto& r) { r.exposure = 0.537; r.lai_tone_amount = 0.5f; }, "Exposure", 0.27},
        {"exposure clamped", [](KVDevelopPhoto& r) { r.exposure = 6.2; }, "Exposure", 5.0},
        {"contrast with bias", [](KVDevelopPhoto& r) { r.contrast = 0.5; r.contrast_bias = 0.1; }, "Contrast", 60.0},
        {"contrast clamped", [](KVDevelopPhoto& r) { r.contrast = -1.2; }, "Contrast", -100.0},
        {"highlights half away from zero", [](KVDevelopPhoto& r) { r.highlights = -0.125; }, "Highlights", -13.0},
        {"vibrance with bias", [](KVDevelopPhoto& r) { r.vibrance = 0.2; r.vibrance_bias = 0.15; }, "Vibrance", 35.0},
        {"saturation ignores the vibrance bias", [](KVDevelopPhoto& r) { r.saturation = 0.2; r.vibrance_bias = 0.5; },
         "Saturation", 20.0},
        {"raw temperature", [](KVDevelopPhoto& r) {
             // For a raw photo the amount blends from the as-shot value to the result: 5000 +
             // (5600 - 5000) * 0.5 = 5300.
             r.tier1 = true; r.temperature = 5600; r.tint = 12; r.default_temperature = 5000; r.default_tint = 3;
             r.lai_white_balance_amount = 0.5f; }, "Temperature", 5300.0},
        {"raw tint half away from zero", [](KVDevelopPhoto& r) {
             // The same blend for the tint: 3 + (12 - 3) * 0.5 = 7.5, which rounds to 8.
             r.tier1 = true; r.temperature = 5600; r.tint = 12; r.default_temperature = 5000; r.default_tint = 3;
             r.lai_white_balance_amount = 0.5f; }, "Tint", 8.0},
        {"raw at amount 0 is as shot", [](KVDevelopPhoto& r) {
             // At amount 0 the result of 9000 drops out, and the as-shot 5123.6 is sent rounded to
             // 5124.
             r.tier1 = true; r.temperature = 9000; r.default_temperature = 5123.6; r.lai_white_balance_amount = 0.0f; },
         "Temperature", 5124.0},
        {"raw as shot clamped", [](KVDevelopPhoto& r) {
             r.tier1 = true; r.default_temperature = 1500; r.default_tint = -200; r.lai_white_balance_amount = 0.0f; },
         "Tint", -150.0},
        {"raw temperature bias", [](KVDevelopPhoto& r) {
             // The as-shot temperature is 0 here and the amount 1, so the blend gives the plain
             // 5000, and the bias adds 100 to it.
             r.tier1 = true; r.temperature = 5000; r.temperature_bias = 100; }, "Temperature", 5100.0},
        {"amount above 1 extrapolates, clamped", [](KVDevelopPhoto& r) {
             // From an as-shot 0 the blend reaches 0 + 40000 * 2 = 80000, which is cut to the
             // upper limit of 50000.
             r.tier1 = true; r.temperature = 40000; r.lai_white_balance_amount = 2.0f; }, "Temperature", 50000.0},
        {"incremental temperature", [](KVDevelopPhoto& r) { r.temperature = 0.4; r.temperature_bias = 3; },
         "Temperature", 10.0},
        {"incremental tint clamped", [](KVDevelopPhoto& r) { r.tint = -9; }, "Tint", -100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVDevelopPhoto record;
        // Without an ML result neither apply method would write anything. The amounts are fixed
        // before c.set() runs, so that a row can still replace them.
        record.lai_computed = true;
        record.lai_tone_amount = 1.0f;
        record.lai_white_balance_amount = 1.0f;
        c.set(record);
        KVStyleSettings settings;
        record.applyTone(settings);
        record.applyWhiteBalance(settings);
        ASSERT_TRUE(settings.contains(QString::fromLatin1(c.key)));
        EXPECT_DOUBLE_EQ(settings.value(QString::fromLatin1(c.key)), c.expected);
        EXPECT_EQ(settings.raw(), record.tier1);
        // Eight tone values and two of white balance are written whatever the row sets, so a value
        // of 0 is sent as well and not left out.
        EXPECT_EQ(settings.values().size(), 10);
    }
}

TEST_F(KVDevelopPhotoTest, ValuesNeedMlResult)
{
    KVDevelopPhoto record;
    record.exposure = 1.0;
    record.tier1 = true;
    KVStyleSettings settings;
    // A value of another origin, so the checks can tell settings left alone from settings emptied:
    // it has to remain the only one.
    settings.setValue("Clarity", 4);
    record.applyTone(settings);
    record.applyWhiteBalance(settings);
    EXPECT_EQ(settings.values().size(), 1);
    // The record is raw, yet the flag stays off: without a result the apply methods leave even
    // that alone.
    EXPECT_FALSE(settings.raw());
    // Switching tone off needs no ML result. It adds eight neutral values to the Clarity already
    // there, which makes nine, and carries the raw flag over.
    record.applyToneOff(settings);
    EXPECT_EQ(settings.values().size(), 9);
    // The fallback of -1 tells a written 0 from a missing key.
    EXPECT_EQ(settings.value("Exposure", -1), 0.0);
    EXPECT_TRUE(settings.raw());
}

TEST_F(KVDevelopPhotoTest, SyncWithHostSettingsKeepsAutoOnlyWhileValuesMatch)
{
    gAutoDevelopContrastBias = 0.25f;
    KVDevelopPhoto record;
    record.lai_tone_enabled = record.lai_white_balance_enabled = true;
    record.contrast_bias = 0.1;
    // No ML result: nothing changes.
    record.syncWithHostSettings(KVStyleSettings());
    EXPECT_TRUE(record.lai_tone_enabled);
    EXPECT_TRUE(record.lai_white_balance_enabled);
    EXPECT_EQ(record.contrast_bias, 0.1);

    record.lai_computed = true;
    record.exposure = 0.5;
    record.contrast = 0.2;
    // These settings play the host's answer. They are built with the record's own bias of 0.1, so
    // the contrast sent is (0.2 + 0.1) * 100 = 30 and matches what the record expects to find.
    KVStyleSettings sent;
    record.applyTone(sent);
    record.applyWhiteBalance(sent);
    record.syncWithHostSettings(sent);
    EXPECT_TRUE(record.lai_tone_enabled);
    EXPECT_TRUE(record.lai_white_balance_enabled);
    EXPECT_EQ(record.contrast_bias, double(0.25f));   // confirmed: the process-wide bias

    KVStyleSettings moved = sent;
    // Each move is one step of the value's own rounding: 0.01 for exposure and 1 for tint.
    moved.setExposure(sent.value("Exposure") + 0.01);
    moved.setTint(sent.value("Tint") + 1);
    record.syncWithHostSettings(moved);
    EXPECT_FALSE(record.lai_tone_enabled);
    EXPECT_FALSE(record.lai_white_balance_enabled);
    // Once the tone is no longer automatic, the biases go to 0 and do not keep the process-wide
    // values. The contrast bias was 0.25 just before.
    EXPECT_EQ(record.contrast_bias, 0.0);
    EXPECT_EQ(record.temperature_bias, 0.0);
    EXPECT_EQ(record.vibrance_bias, 0.0);
}

TEST_F(KVDevelopPhotoTest, SyncMasksEmptiesSlotsLightroomDropped)
{
    KVDevelopPhoto record;
    record.masks[0] = {"a", 0.5};
    record.masks[2] = {"b", 0.7};
    // "a" is missing from the host's list, so its slot goes back to an empty id and amount 1. "c"
    // belongs to no slot, and the freed slot does not take it up.
    record.syncMasks({"b", "c"});
    EXPECT_EQ(record.masks[0], KVDevelopMaskSlot());
    EXPECT_EQ(record.masks[2], (KVDevelopMaskSlot{"b", 0.7}));
}

TEST_F(KVDevelopPhotoTest, SyncCropComparesAtThreeDecimals)
{
    KVDevelopPhoto record;
    record.dimensions = QSize(1000, 500);
    record.orientation = 1;
    record.auto_crop_ri = HXRectF{0.1f, 0.2f, 0.5f, 0.6f};
    // The record's left edge is 0.1. At three decimals 0.1004 is still 0.100 and counts as the
    // same crop, while 0.1006 becomes 0.101 and counts as moved by the user.
    for (const auto& [left, stays] : {std::pair{0.1004, true}, std::pair{0.1006, false}}) {
        SCOPED_TRACE(left);
        record.auto_crop_level_enabled = true;
        // The record keeps left, top, width and height, while the host reports the four sides:
        // right is 0.1 + 0.5 = 0.6 and bottom 0.2 + 0.6 = 0.8.
        record.syncCrop(0.0, left, 0.2, 0.6, 0.8);
        EXPECT_EQ(record.auto_crop_level_enabled, stays);
    }
    // Off stays off.
    record.syncCrop(0.0, 0.1, 0.2, 0.6, 0.8);
    // The second round left the crop off, and the edges passed here match the record exactly. A
    // match can keep the crop on but does not switch it on.
    EXPECT_FALSE(record.auto_crop_level_enabled);
}

// The crop by orientation: a level crop in the upright photo's frame goes to Lightroom in the
// stored image's frame.
TEST_F(KVDevelopPhotoTest, HostCropRectByOrientation)
{
    // The orientations are numbered as in EXIF, where 5 to 8 swap the axes. For 6, the upright x
    // 0.1..0.4 and y 0.2..0.6 become left 0.2, right 0.6, top 1 - 0.4 = 0.6 and bottom 1 - 0.1 =
    // 0.9.
    struct Case {
        int orientation;
        double left, top, right, bottom;
    };
    // RI (0.1, 0.2, 0.3, 0.4) of a 1000 x 500 frame: x 100..400, y 100..300.
    const Case cases[] = {
        {1, 0.1, 0.2, 0.4, 0.6}, {2, 0.6, 0.2, 0.9, 0.6}, {3, 0.6, 0.4, 0.9, 0.8}, {4, 0.1, 0.4, 0.4, 0.8},
        {5, 0.4, 0.6, 0.8, 0.9}, {6, 0.2, 0.6, 0.6, 0.9}, {7, 0.2, 0.1, 0.6, 0.4}, {8, 0.4, 0.1, 0.8, 0.4},
        {0, 0.1, 0.2, 0.4, 0.6}, {9, 0.1, 0.2, 0.4, 0.6},   // unknown orientations count as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        KVDevelopPhoto record;
        record.dimensions = QSize(1000, 500);
        record.orientation = c.orientation;
        record.auto_crop_ri = HXRectF{0.1f, 0.2f, 0.3f, 0.4f};
        double left, top, right, bottom, angle;
        record.hostCropRect(left, top, right, bottom, angle);
        // The crop is stored as floats and handed out as doubles, so the sides can only be
        // compared within a tolerance.
        EXPECT_NEAR(left, c.left, 1e-6);
        EXPECT_NEAR(top, c.top, 1e-6);
        EXPECT_NEAR(right, c.right, 1e-6);
        EXPECT_NEAR(bottom, c.bottom, 1e-6);
        EXPECT_EQ(angle, 0.0);
    }
}

TEST_F(KVDevelopPhotoTest, HostCropRectWithLevelAngleStaysInUnitSquare)
{
    KVDevelopPhoto record;
    record.dimensions = QSize(1200, 800);
    record.orientation = 1;
    // Turned by 10 degrees, the 1200 x 800 photo needs a bounding box of about 1321 x 996. The
    // crop rectangle is a fraction of that larger box, not of the photo.
    record.auto_level_angle = 10.0f;
    // The whole turned bounding box: its corners lie outside the photo and are cut at 0 and 1.
    record.auto_crop_ri = HXRectF{0.0f, 0.0f, 1.0f, 1.0f};
    double left, top, right, bottom, angle;
    record.hostCropRect(left, top, right, bottom, angle);
    for (double side : {left, top, right, bottom}) {
        EXPECT_GE(side, 0.0);
        EXPECT_LE(side, 1.0);
    }
    // The host gets the level angle with its sign reversed.
    EXPECT_EQ(angle, -10.0);
    // The centre of the turned frame is the photo's centre.
    record.auto_crop_ri = HXRectF{0.45f, 0.45f, 0.1f, 0.1f};
    record.hostCropRect(left, top, right, bottom, angle);
    EXPECT_NEAR((left + right) / 2.0, 0.5, 1e-5);
    EXPECT_NEAR((top + bottom) / 2.0, 0.5, 1e-5);
}

TEST_F(KVDevelopPhotoTest, HostCropRectWithoutDimensionsIsFullFrame)
{
    // One missing side is enough: without both lengths the crop cannot be turned into fractions of
    // the photo.
    for (const QSize& size : {QSize(0, 0), QSize(1000, 0), QSize(0, 700)}) {
        KVDevelopPhoto record;
        record.dimensions = size;
        record.orientation = 1;
        record.auto_level_angle = 5.0f;
        record.auto_crop_ri = HXRectF{0.1f, 0.1f, 0.5f, 0.5f};
        // Starting from -1, an output that was not written fails the checks below.
        double left = -1, top = -1, right = -1, bottom = -1, angle = -1;
        record.hostCropRect(left, top, right, bottom, angle);
        EXPECT_EQ(left, 0.0);
        EXPECT_EQ(top, 0.0);
        EXPECT_EQ(right, 1.0);
        EXPECT_EQ(bottom, 1.0);
        // The record's level angle of 5 is dropped along with its crop, because a turn without its
        // matching crop would not be the full frame.
        EXPECT_EQ(angle, 0.0);
    }
}

TEST_F(KVDevelopPhotoTest, PresetRoundTripChangesOnlyBiasesAndNarrowsAmounts)
{
    // These differ from the biases in filledRecord(), so the comparison shows whether the record
    // took them over or kept its own.
    gAutoDevelopContrastBias = 0.2f;
    gAutoDevelopTemperatureBias = 0.3f;
    gAutoDevelopVibranceBias = 0.4f;
    for (bool toneOn : {true, false}) {
        SCOPED_TRACE(toneOn);
        HXRef<KVDevelopPhoto> record = filledRecord();
        record->lai_tone_enabled = toneOn;
        record->masks[3].amount = 0.1;   // not a float exactly
        const KVDevelopPreset preset = record->toPreset();
        // Whether a mask is on follows from its id: slot 3 holds "mask-3", slot 0 has none.
        EXPECT_TRUE(preset.masks[3].enabled);
        EXPECT_FALSE(preset.masks[0].enabled);
        EXPECT_EQ(preset.auto_crop_aspect_ratio, 4);
        // The preset does not carry the photo's style. The record still has to keep its own
        // "style" after setFromPreset(), since the expected copy contains it.
        EXPECT_TRUE(preset.style_id.isEmpty());
        // A copy made before the preset is applied, so every field not named below has to come
        // back unchanged.
        HXRef<KVDevelopPhoto> expected = HXRef<KVDevelopPhoto>::make(*record);
        // With tone on, the record takes the process-wide biases, widened from float; with tone
        // off, all three become 0.
        expected->contrast_bias = toneOn ? double(0.2f) : 0.0;
        expected->temperature_bias = toneOn ? double(0.3f) : 0.0;
        expected->vibrance_bias = toneOn ? double(0.4f) : 0.0;
        // A preset holds mask amounts as floats, so 0.1 comes back as roughly 0.1000000015.
        expected->masks[3].amount = double(0.1f);
        record->setFromPreset(preset);
        EXPECT_EQ(record->toJson(), expected->toJson());
    }
}
