// Applying a style to the target photo in the stand-in host: the exact lines sent, the masks
// created and recorded, the ML steps run first, and what a failure leaves behind.

#include "Common/App/Develop/AutoDevelop/KVApplyDevelopPreset.h"
#include "Common/App/Develop/KVDevelopHostFixture.h"
#include "Common/App/Develop/KVDevelopPreset.h"
#include "Common/App/Support/KVDatabase.h"

#include "HXCore/HXLog.h"
#include "HXWidgets/HalvexProgressMgr.h"

using namespace KVDevelopTest;

namespace {

class KVApplyDevelopPresetTest : public DevelopHostFixture {
protected:
    // A catalog of one plain photo (or inPhoto from the test images), its record and the host's
    // target on it.
    void startWithTarget(const QString& inPhoto = QString())
    {
        QImage plain(300, 200, QImage::Format_RGB32);
        plain.fill(QColor(110, 120, 130));
        ASSERT_TRUE(inPhoto.isEmpty() ? addImage(plain, "photo.png") : addPhoto(inPhoto, "photo.png"));
        connectWithPresets();
        mRecord = recordFor("photo.png");
        ASSERT_TRUE(mHost->setTargetPhoto(mRecord->photo_id, false));
    }

    int apply(const KVDevelopPreset& inPreset, bool inTakeStyleID = true)
    {
        mStart = lineCount();
        KVApplyDevelopPreset application(mLink.get(), mDatabase.get(), nullptr);
        return application.apply(mRecord.get(), inPreset, QStringLiteral("Apply Preset"), inTakeStyleID);
    }
    // The command lines since the last apply, as the wire carried them.
    QList<QByteArray> sentLines() const { return linesFrom(mStart); }
    static QByteArray framed(const QJsonObject& inCommand) { return KVPluginAPI::frameCommand(inCommand).trimmed(); }

    QJsonObject applyStyleLine(const QJsonObject& inSettings, const QJsonArray& inMasks, const QStringList& inRemove,
                               const QStringList& inPresets, bool inApplyCrop = false,
                               const QJsonObject& inRect = {{"left", 0}, {"top", 0}, {"right", 0}, {"bottom", 0}},
                               double inAngle = 0.0) const
    {
        return QJsonObject{{"cmd", "apply_style"},           {"settings", inSettings},
                           {"mask_array", inMasks},          {"masks_to_remove", QJsonArray::fromStringList(inRemove)},
                           {"preset_uuids", QJsonArray::fromStringList(inPresets)},
                           {"apply_crop", inApplyCrop},      {"crop_rect", inRect},
                           {"crop_angle", inAngle}};
    }
    QJsonObject updateLine() const
    {
        return QJsonObject{{"cmd", "update_ai_settings"}, {"photo_ids", QJsonArray{mRecord->photo_id}}};
    }
    HXRef<KVDevelopPhoto> stored() const { return DevelopHostFixture::stored(mRecord->photo_id); }
    QJsonArray hostMasks() const { return mHost->photoState(mRecord->photo_id).value("masks").toArray(); }

    HXRef<KVDevelopPhoto> mRecord;
    int mStart = 0;
};

} // namespace

TEST_F(KVApplyDevelopPresetTest, PresetEqualToPhotoSendsNothingAndStoresStyle)
{
    startWithTarget();
    KVDevelopPreset preset = mRecord->toPreset();
    preset.style_id = "style-1";
    ASSERT_EQ(apply(preset), kHXStatusOK);
    EXPECT_TRUE(sentLines().isEmpty());
    EXPECT_EQ(mRecord->style_id, "style-1");
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->toJson(), mRecord->toJson());
    // Without taking the style id, a preset without one leaves the record's.
    ASSERT_EQ(apply(KVDevelopPreset(), false), kHXStatusOK);
    EXPECT_EQ(mRecord->style_id, "style-1");
}

TEST_F(KVApplyDevelopPresetTest, MaskOnCreatesAndRecordsMask)
{
    startWithTarget();
    KVDevelopPreset preset = mRecord->toPreset();
    preset.masks[3] = {true, 0.75f};
    ASSERT_EQ(apply(preset, false), kHXStatusOK);
    const QJsonArray mask{QJsonObject{{"preset_uuid", fakelr::FakeLightroom::presetUuid("SmoothSkin")},
                                      {"mask_uuid", ""},
                                      {"mask_name", "KV-Skin"},
                                      {"mask_type", 3},
                                      {"mask_amount", 0.75}}};
    EXPECT_EQ(sentLines(), (QList<QByteArray>{framed(applyStyleLine(QJsonObject(), mask, {}, {})), framed(updateLine())}));
    ASSERT_EQ(hostMasks().size(), 1);
    const QString created = hostMasks()[0].toObject().value("mask_uuid").toString();
    EXPECT_FALSE(created.isEmpty());
    EXPECT_EQ(mRecord->masks[3], (KVDevelopMaskSlot{created, 0.75}));
    EXPECT_EQ(stored()->masks[3].mask_id, created);
}

TEST_F(KVApplyDevelopPresetTest, MaskOffAndBlackAndWhite)
{
    startWithTarget();
    mRecord->masks[0].mask_id = "MASK-0";
    KVDevelopPreset preset = mRecord->toPreset();
    preset.masks[0].enabled = false;
    preset.black_and_white_enabled = true;
    ASSERT_EQ(apply(preset), kHXStatusOK);
    EXPECT_EQ(sentLines(),
              (QList<QByteArray>{framed(applyStyleLine(QJsonObject(), QJsonArray(), {"MASK-0"},
                                                       {fakelr::FakeLightroom::presetUuid("BlackAndWhiteOn")})),
                                 framed(updateLine())}));
    EXPECT_EQ(mRecord->masks[0], KVDevelopMaskSlot());
    EXPECT_TRUE(mRecord->black_and_white_enabled);
    EXPECT_TRUE(mHost->photoState(mRecord->photo_id).value("black_and_white_enabled").toBool());

    // And off again: only the preset, no mask update.
    preset.black_and_white_enabled = false;
    ASSERT_EQ(apply(preset), kHXStatusOK);
    EXPECT_EQ(sentLines(), (QList<QByteArray>{framed(applyStyleLine(
                               QJsonObject(), QJsonArray(), {}, {fakelr::FakeLightroom::presetUuid("BlackAndWhiteOff")}))}));
    EXPECT_FALSE(mHost->photoState(mRecord->photo_id).value("black_and_white_enabled").toBool());
}

// Auto tone on a record whose result is of another model version: the tone is computed again
// (and the missing crop and level with it) before the values go out.
TEST_F(KVApplyDevelopPresetTest, StaleResultIsRecomputedBeforeSending)
{
    startWithTarget("fruits.jpg");
    mRecord->lai_computed = true;
    mRecord->auto_develop_model_version = 0;
    mRecord->exposure = 3.0;
    gAutoDevelopContrastBias = 0.05f;
    KVDevelopPreset preset = mRecord->toPreset();
    preset.auto_tone_enabled = true;
    preset.auto_tone_amount = 0.5f;
    // The progress dialogs of the two steps, by their titles: each step opens its own, which a
    // step that ends within the show delay never shows, so the opening is what is counted.
    HalvexProgressMgr* progress = HalvexProgressMgr::sharedInstance();
    QStringList titles;
    const QMetaObject::Connection begun = QObject::connect(progress, &HalvexProgressMgr::progressBegun, [&](int inID) {
        titles.append(progress->progressState(inID).title);
    });
    ASSERT_EQ(apply(preset), kHXStatusOK);
    QObject::disconnect(begun);
    gAutoDevelopContrastBias = 0.0f;
    EXPECT_EQ(titles, (QStringList{"Creating Auto Tone & Color Data", "Apply Preset"}));

    EXPECT_EQ(commandNames(mStart), (QStringList{"apply_default_wb", "get_photos_info", "export_photos", "get_looks", "export_photos",
                                  "apply_style"}));
    EXPECT_EQ(mRecord->auto_develop_model_version, 1);
    EXPECT_NE(mRecord->exposure, 3.0);
    EXPECT_TRUE(mRecord->lai_tone_enabled);
    EXPECT_EQ(mRecord->lai_tone_amount, 0.5f);
    EXPECT_EQ(mRecord->contrast_bias, double(0.05f));
    EXPECT_TRUE(mRecord->auto_crop_level_computed);
    // The tone values of the new result; white balance as shot; the crop off: the full frame.
    KVStyleSettings expected;
    mRecord->applyTone(expected);
    expected.setTemperature(mRecord->default_temperature);
    expected.setTint(mRecord->default_tint);
    EXPECT_EQ(sentLines().last(),
              framed(applyStyleLine(expected.toJson(), QJsonArray(), {}, {}, true,
                                    {{"left", 0}, {"top", 0}, {"right", 1}, {"bottom", 1}}, 0.0)));
    EXPECT_EQ(mHost->photoState(mRecord->photo_id).value("develop_settings").toObject().value("Exposure").toDouble(),
              expected.value("Exposure"));
    EXPECT_EQ(stored()->toJson(), mRecord->toJson());
}

// With current results the style's crop goes out as the record's crop, or as the full frame
// once the style turns crop off; the tone values of a record with results go with it (here the
// zero values of auto tone off and the as-shot white balance).
TEST_F(KVApplyDevelopPresetTest, ComputedCropIsSentOrReset)
{
    startWithTarget();
    mRecord->lai_computed = true;
    mRecord->auto_develop_model_version = 1;
    mRecord->auto_crop_level_computed = true;
    mRecord->auto_level_angle = 2.0f;
    mRecord->auto_crop_ri = HXRectF{0.1f, 0.1f, 0.8f, 0.8f};
    KVDevelopPreset preset = mRecord->toPreset();
    preset.auto_crop_level_enabled = true;
    ASSERT_EQ(apply(preset), kHXStatusOK);
    double left, top, right, bottom, angle;
    mRecord->hostCropRect(left, top, right, bottom, angle);
    KVStyleSettings toneOff;
    mRecord->applyToneOff(toneOff);
    toneOff.setTemperature(mRecord->default_temperature);
    toneOff.setTint(mRecord->default_tint);
    EXPECT_EQ(sentLines(), (QList<QByteArray>{framed(applyStyleLine(
                               toneOff.toJson(), QJsonArray(), {}, {}, true,
                               {{"left", left}, {"top", top}, {"right", right}, {"bottom", bottom}}, angle))}));
    EXPECT_EQ(angle, -2.0);
    EXPECT_TRUE(mRecord->auto_crop_level_enabled);
    EXPECT_EQ(mHost->photoState(mRecord->photo_id).value("crop_angle").toDouble(), -2.0);

    preset.auto_crop_level_enabled = false;
    ASSERT_EQ(apply(preset), kHXStatusOK);
    EXPECT_EQ(sentLines(), (QList<QByteArray>{framed(applyStyleLine(
                               toneOff.toJson(), QJsonArray(), {}, {}, true,
                               {{"left", 0}, {"top", 0}, {"right", 1}, {"bottom", 1}}, 0.0))}));
    EXPECT_FALSE(mRecord->auto_crop_level_enabled);
}

// A style of another ratio: the crop is computed again for that ratio before it goes out, so the
// record never claims a ratio whose crop was not sent.
TEST_F(KVApplyDevelopPresetTest, OtherRatioRecomputesCropBeforeSending)
{
    startWithTarget("building.jpg");
    mRecord->lai_computed = true;
    mRecord->auto_develop_model_version = 1;
    mRecord->auto_crop_level_computed = true;
    mRecord->auto_crop_ri = HXRectF{0.0f, 0.0f, 1.0f, 1.0f};
    KVDevelopPreset preset = mRecord->toPreset();
    preset.auto_crop_level_enabled = true;
    preset.auto_crop_aspect_ratio = 2;   // 4:5
    ASSERT_EQ(apply(preset), kHXStatusOK);
    EXPECT_EQ(mRecord->auto_crop_aspect_ratio, 2);
    EXPECT_TRUE(mRecord->auto_crop_level_computed);
    EXPECT_NE(mRecord->auto_crop_ri, (HXRectF{0.0f, 0.0f, 1.0f, 1.0f}));
    const QJsonObject sent = QJsonDocument::fromJson(sentLines().last()).object();
    ASSERT_EQ(sent.value("cmd").toString(), "apply_style");
    double left, top, right, bottom, angle;
    mRecord->hostCropRect(left, top, right, bottom, angle);
    EXPECT_EQ(sent.value("crop_rect").toObject(),
              (QJsonObject{{"left", left}, {"top", top}, {"right", right}, {"bottom", bottom}}));

    // With crop off the old crop is reset in the host, and no longer passes for the new ratio.
    preset.auto_crop_level_enabled = false;
    preset.auto_crop_aspect_ratio = 3;
    ASSERT_EQ(apply(preset), kHXStatusOK);
    EXPECT_EQ(mRecord->auto_crop_aspect_ratio, 3);
    EXPECT_FALSE(mRecord->auto_crop_level_computed);
}

// "update_ai_settings" fails after "apply_style" succeeded: the masks Lightroom created are
// recorded and stored at once, so the retry creates no second one.
TEST_F(KVApplyDevelopPresetTest, FailedMaskUpdateKeepsCreatedMaskIds)
{
    startWithTarget();
    KVDevelopPreset preset = mRecord->toPreset();
    preset.masks[1] = {true, 0.5f};
    preset.black_and_white_enabled = true;
    mHost->setFault("update_ai_settings", fakelr::Fault::invalid().once());
    HXLogCapture log;
    EXPECT_EQ(apply(preset), kHXStatusBadInput);
    EXPECT_GE(log.countStatus(kHXStatusBadInput), 2);
    ASSERT_EQ(hostMasks().size(), 1);
    const QString created = hostMasks()[0].toObject().value("mask_uuid").toString();
    EXPECT_EQ(mRecord->masks[1].mask_id, created);
    EXPECT_FALSE(mRecord->black_and_white_enabled);   // otherwise as it was
    EXPECT_EQ(stored()->masks[1].mask_id, created);

    ASSERT_EQ(apply(preset), kHXStatusOK);
    const QJsonObject retry = QJsonDocument::fromJson(sentLines().first()).object();
    EXPECT_EQ(retry.value("mask_array").toArray(), QJsonArray());
    EXPECT_EQ(hostMasks().size(), 1);
    EXPECT_TRUE(mRecord->black_and_white_enabled);
}

TEST_F(KVApplyDevelopPresetTest, FailedApplyStyleLeavesRecordUnstored)
{
    startWithTarget();
    const QJsonDocument before = mRecord->toJson();
    KVDevelopPreset preset = mRecord->toPreset();
    preset.masks[2] = {true, 1.0f};
    preset.style_id = "style-2";
    mHost->setReply("apply_style", QJsonObject{{"error_message", "no target"}});
    HXLogCapture log;
    EXPECT_EQ(apply(preset), kHXStatusBadInput);
    EXPECT_TRUE(log.contains("Lightroom failed to apply style no target"));
    EXPECT_EQ(mRecord->toJson(), before);
    EXPECT_FALSE(stored());
    EXPECT_EQ(sentLines().size(), 1);   // no mask update after the failure
}

// Lightroom's reply names a mask type outside the slots: refused, the valid entry recorded.
TEST_F(KVApplyDevelopPresetTest, MaskTypeOutsideSlotsIsRefused)
{
    startWithTarget();
    KVDevelopPreset preset = mRecord->toPreset();
    preset.masks[4] = {true, 1.0f};
    mHost->setReply("apply_style",
                    QJsonObject{{"mask_array", QJsonArray{QJsonObject{{"mask_type", 9}, {"mask_uuid", "NINE"}},
                                                          QJsonObject{{"mask_type", -1}, {"mask_uuid", "MINUS"}},
                                                          QJsonObject{{"mask_type", 4}, {"mask_uuid", "FOUR"}}}}});
    HXLogCapture log;
    ASSERT_EQ(apply(preset), kHXStatusOK);
    EXPECT_EQ(log.countStatus(kHXStatusBadInput), 2);
    EXPECT_EQ(mRecord->masks[4].mask_id, "FOUR");
    for (int i = 0; i < KVDevelopPhoto::kMaskSlots; ++i) {
        if (i != 4) {
            EXPECT_TRUE(mRecord->masks[size_t(i)].mask_id.isEmpty()) << i;
        }
    }
}

// The ML step fails: nothing is sent, what was computed is stored, and the caller hears of it.
TEST_F(KVApplyDevelopPresetTest, FailedMlStepSendsNothingAndReportsIt)
{
    startWithTarget("fruits.jpg");
    ASSERT_EQ(HXCoreMLInferenceService::sharedInstance()->unregisterManifest(CFSTR("HXAutoCropRectangle.1")),
              kHXStatusOK);
    KVDevelopPreset preset = mRecord->toPreset();
    preset.auto_tone_enabled = true;
    HXLogCapture log;
    EXPECT_EQ(apply(preset), kHXStatusNotFound);
    for (const QByteArray& line : sentLines())
        EXPECT_NE(QJsonDocument::fromJson(line).object().value("cmd").toString(), "apply_style");
    EXPECT_TRUE(mRecord->lai_computed);          // the tone step had succeeded
    EXPECT_FALSE(mRecord->lai_tone_enabled);     // nothing was applied
    EXPECT_FALSE(mRecord->auto_crop_level_computed);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->toJson(), mRecord->toJson());
}
