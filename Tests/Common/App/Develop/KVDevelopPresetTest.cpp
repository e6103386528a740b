// The develop preset: its JSON, its reading from the presets service's data and its equality.

#include "Common/App/Develop/KVDevelopPreset.h"

#include "HXCore/HXStatus.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QJsonDocument document(const char* inJson)
{
    // QJsonDocument::fromJson gives a null document for text that does not parse, and a null
    // document's object is empty. A typo in a test's JSON would therefore read like "{}" instead
    // of failing here.
    return QJsonDocument::fromJson(QByteArray(inJson));
}

} // namespace

TEST(KVDevelopPreset, DefaultJsonAndStyleIdOnRequest)
{
    KVDevelopPreset preset;
    // The id is set on purpose: its absence from the plain JSON then comes from the false flag and
    // not from an empty id.
    preset.style_id = kDefaultStyleID;
    const QJsonObject plain = preset.toJson(false).object();
    EXPECT_EQ(plain.value("version"), QJsonValue(1));
    EXPECT_EQ(plain.value("auto_tone_amount"), QJsonValue(1.0));
    EXPECT_EQ(plain.value("auto_white_balance_amount"), QJsonValue(1.0));
    EXPECT_FALSE(plain.contains("style_id"));
    const QJsonArray masks = plain.value("masks").toArray();
    ASSERT_EQ(masks.size(), 8);
    // Whole objects are compared, so an unexpected extra key in a mask fails as well as a wrong
    // value.
    for (const QJsonValue& mask : masks)
        EXPECT_EQ(mask.toObject(), (QJsonObject{{"mask_enabled", false}, {"mask_amount", 1.0}}));
    EXPECT_EQ(preset.toJson(true).object().value("style_id").toString(), "1e693a7f-cc93-4e80-88d5-00860a0f5b43");
}

TEST(KVDevelopPreset, JsonRoundTripAndSparseOrDamagedInput)
{
    KVDevelopPreset written;
    written.style_id = "s";
    written.auto_tone_enabled = true;
    written.auto_tone_amount = 0.3f;
    // An amount above 1 has to survive the reading. If fromJson cut it to 1 while toJson wrote
    // 1.7, the comparison of the two documents would fail.
    written.auto_white_balance_amount = 1.7f;
    written.black_and_white_enabled = true;
    written.auto_crop_level_enabled = true;
    written.auto_crop_aspect_ratio = 2;
    written.masks[5] = {true, 0.25f};
    KVDevelopPreset read;
    EXPECT_EQ(read.fromJson(written.toJson(true)), kHXStatusOK);
    EXPECT_EQ(read.toJson(true), written.toJson(true));
    EXPECT_EQ(read.style_id, "s");

    // Nothing there: amounts read as 0 (not 1), flags false, index 0, no id.
    KVDevelopPreset empty;
    // Starting with an id shows that a missing "style_id" clears the old one instead of leaving it
    // in place.
    empty.style_id = "old";
    EXPECT_EQ(empty.fromJson(document("{}")), kHXStatusOK);
    EXPECT_EQ(empty.auto_tone_amount, 0.0f);
    EXPECT_EQ(empty.auto_white_balance_amount, 0.0f);
    EXPECT_FALSE(empty.auto_tone_enabled);
    EXPECT_EQ(empty.auto_crop_aspect_ratio, 0);
    EXPECT_TRUE(empty.style_id.isEmpty());

    // More than eight masks fill the eight and no more.
    KVDevelopPreset many;
    many.fromJson(document(R"({"masks":[{"mask_enabled":true},{},{},{},{},{},{},{"mask_enabled":true,"mask_amount":0.5},
                                        {"mask_enabled":true},{"mask_enabled":true}]})"));
    EXPECT_TRUE(many.masks[0].enabled);
    EXPECT_EQ(many.masks[0].amount, 0.0f);
    // Index 7 is the eighth entry, the last one that is kept; the two behind it, at 8 and 9, have
    // no slot. The first entry names no amount, so it reads as 0 like the sparse preset above.
    EXPECT_EQ(many.masks[7].amount, 0.5f);
    EXPECT_EQ(many.toJson(false).object().value("masks").toArray().size(), 8);
}

TEST(KVDevelopPreset, FromData)
{
    KVDevelopPreset preset;
    // 0.4 is neither the default 1 nor the 0 read from an empty object, so finding it again proves
    // that the null call touched nothing.
    preset.auto_tone_amount = 0.4f;
    EXPECT_EQ(preset.fromData(nullptr), kHXStatusBadInput);
    EXPECT_EQ(preset.auto_tone_amount, 0.4f);   // unchanged

    CFDataRef garbage = HXCFDataCreate("not json");
    // The status does not tell damaged text from good text: both give kHXStatusOK, and only the
    // missing reference is refused.
    EXPECT_EQ(preset.fromData(garbage), kHXStatusOK);
    CFRelease(garbage);
    EXPECT_EQ(preset.auto_tone_amount, 0.0f);   // read as an empty object

    CFDataRef data = HXCFDataCreate(R"({"auto_white_balance_enabled":true,"auto_white_balance_amount":0.9})");
    EXPECT_EQ(preset.fromData(data), kHXStatusOK);
    CFRelease(data);
    EXPECT_TRUE(preset.auto_white_balance_enabled);
    EXPECT_EQ(preset.auto_white_balance_amount, 0.9f);
}

TEST(KVDevelopPreset, EqualityIgnoresIdentityAndComparesAmountsExactly)
{
    KVDevelopPreset a, b;
    b.style_id = "other";
    b.style_name = "Other";
    b.version = 7;
    b.pane_flags = {true, true};
    EXPECT_EQ(a, b);
    // The largest float below 1, one step away from the default, so a comparison with even a tiny
    // tolerance would call the two equal.
    b.auto_tone_amount = 0.99999994f;
    EXPECT_NE(a, b);
    // Copying a back first leaves just one field different in the next check.
    b = a;
    b.masks[6].amount = 0.5f;
    EXPECT_NE(a, b);
    b = a;
    b.masks[6].enabled = true;
    EXPECT_NE(a, b);
    b = a;
    b.auto_crop_aspect_ratio = 1;
    EXPECT_NE(a, b);
}
