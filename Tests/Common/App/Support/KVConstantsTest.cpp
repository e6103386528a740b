/*
 * Pins the exact texts of the string constants used as keys, the mask slot numbers and the order
 * of the tab and selection names, so a changed spelling shows up here as a failed comparison. The
 * tests only read constants and share no state, so they can run in any order.
 */
#include "Common/App/Support/KVConstants.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(KVConstants, KeysThatLookAlikeStayDistinct)
{
    // Keys the peer and the stored records tell apart by one character.
    EXPECT_NE(kKVProductName, QStringLiteral("kavora"));
    EXPECT_EQ(kKVProductName, QStringLiteral("Kavora"));
    EXPECT_NE(kKVMaskID, kKVMaskUUID);
    EXPECT_EQ(kKVLocalExposure, QStringLiteral("local_Exposure"));
    EXPECT_EQ(kKVTier1, QStringLiteral("tier1"));
    EXPECT_NE(kKVTemperature, kKVIncrementalTemperature);
}

TEST(KVConstants, VocabularyHasNoDuplicateTexts)
{
    const QStringList vocabulary = {
        kKVExposure, kKVContrast, kKVHighlights, kKVWhites, kKVBlacks, kKVShadows, kKVClarity, kKVDehaze,
        kKVTemperature, kKVTint, kKVDefaultTemperature, kKVDefaultTint, kKVDefaultsSet, kKVLocalExposure,
        kKVLocalAmount, kKVIncrementalTemperature, kKVIncrementalTint, kKVLaiToneEnabled, kKVLaiToneAmount,
        kKVLaiWhiteBalanceEnabled, kKVLaiWhiteBalanceAmount, kKVLaiComputed, kKVPhotoID, kKVPhotoPath, kKVTier1,
        kKVMaskID, kKVAmount, kKVMasks, kKVMaskUUID, kKVProductName, kKVStyleID, kKVBlackAndWhiteEnabled,
        kKVContrastBias, kKVTemperatureBias, kKVVibranceBias, kKVVibrance, kKVSaturation,
        kKVAutoDevelopModelVersion, kKVAutoCropLevelEnabled, kKVAutoCropAspectRatio, kKVAutoLevelAngle,
        kKVAutoCropRI, kKVAutoCropLevelComputed, kKVDimensions, kKVOrientation};
    EXPECT_EQ(vocabulary.size(), 45);
    // QSet drops equal strings, so two constants with the same text would leave fewer than 45
    // entries. A constant added to the list needs both counts raised.
    EXPECT_EQ(QSet<QString>(vocabulary.begin(), vocabulary.end()).size(), 45);
}

TEST(KVConstants, MaskSlotsAndTabOrder)
{
    // These containers compare element by element, so a changed order fails as well as a changed
    // value.
    EXPECT_EQ(kKVMaskSlotIndices, (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(kKVTabKeys, (QStringList{"test", "jobs", "cull", "develop"}));
    const QStringList methods = {kKVSelectNext, kKVSelectPrevious, kKVSelectAll, kKVSelectNone, kKVSelectFirst};
    EXPECT_EQ(methods, (QStringList{"next", "previous", "all", "none", "first"}));
}
