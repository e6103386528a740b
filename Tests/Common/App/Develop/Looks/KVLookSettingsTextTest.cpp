/*
 * Checks the gate that a look's settings text must pass: the list of known keys, and check(),
 * which accepts or refuses a text as a whole and logs each refusal once.
 */
#include "Common/App/Develop/Looks/KVLookSettingsText.h"

#include "Common/App/Develop/KVLookSettingKeys.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <gtest/gtest.h>

TEST(KVLookSettingsText, KnowsTheLookKeysThenTheBasicOnes)
{
    const QStringList& keys = KVLookSettingsText::knownKeys();
    // The look keys take the indexes 0 to 68 and the basic ones 69 to 85, so the order of the list
    // matters as well as its size.
    ASSERT_EQ(keys.size(), 69 + 17);
    EXPECT_EQ(keys.first(), "Look");
    EXPECT_EQ(keys.at(68), "ShadowTint");
    EXPECT_EQ(keys.at(69), "Exposure2012");
    EXPECT_EQ(keys.last(), "ConvertToGrayscaleLook");
}

// Only a JSON object of a look's settings, within the size cap, may reach the host.
TEST(KVLookSettingsText, AcceptsOnlyObjectsOfLookSettings)
{
    // The value alone is kMaxBytes long, so the key and quotes push the text over the cap. It is
    // otherwise valid, which leaves its size as the one reason to refuse it.
    const QByteArray big = "{\"ToneCurveName2012\":\"" + QByteArray(KVLookSettingsText::kMaxBytes, 'x') + "\"}";
    struct Case {
        const char* why;
        QByteArray text;
        int expected;
    };
    // One unknown key refuses the whole text, even beside a known one, and keys are compared with
    // their case.
    const Case cases[] = {
        {"the host's own form", "{\"Look\":0,\"ParametricDarks\":-12,\"ShadowTint\":3.5}", kHXStatusOK},
        {"nothing to change", "{}", kHXStatusOK},
        {"curves and names", "{\"ToneCurvePV2012\":[0,0,128,140,255,255],\"ToneCurveName2012\":\"Custom\"}", kHXStatusOK},
        {"a basic setting", "{\"Exposure2012\":0.7,\"WhiteBalance\":\"Custom\"}", kHXStatusOK},
        {"a setting no look has", "{\"Exposure2012\":0.7,\"CameraProfile\":\"x\"}", kHXStatusBadInput},
        {"a name differing in case", "{\"exposure2012\":0.7}", kHXStatusBadInput},
        {"an array", "[{\"Look\":0}]", kHXStatusBadInput},
        {"not JSON", "Exposure2012=0.7", kHXStatusBadInput},
        {"empty", "", kHXStatusBadInput},
        {"over the cap", big, kHXStatusBadInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new capture for each case, so the count below starts at zero.
        HXLogCapture log;
        EXPECT_EQ(KVLookSettingsText::check(c.text), c.expected);
        EXPECT_EQ(log.countStatus(kHXStatusBadInput), c.expected == kHXStatusOK ? 0 : 1);
        // The log tells why, never the text itself.
        EXPECT_FALSE(log.contains("CameraProfile"));
    }
}
