/*
 * Checks what a host configuration answers once it has been completed for a product: its
 * capabilities, identity, plugin identifiers and support folder. The tests share one configuration
 * that is completed on first use and then only read, so their order does not matter. The last test
 * also builds one that was never completed, to pin down the empty answers it gives.
 */
#include "Common/App/Support/KVHostConfig.h"

#include "HXQtCore/HXTRXPluginIDs.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Completes the configuration on the first call only and returns the same object from then on. It
// is separate from the global gKVHostConfig.
KVHostConfig& completed()
{
    static KVHostConfig sConfig;
    static bool sDone = false;
    if (!sDone) {
        sConfig.completeForProduct(kHXProductKavora);
        sDone = true;
    }
    return sConfig;
}

} // namespace

TEST(KVHostConfig, CapabilityAnswersByRange)
{
    const KVHostConfig& config = completed();
    struct Range { int first, last; bool answer; };
    // Both ends of a range are included, and the ranges join without gaps from 1 to 112.
    const Range table[] = {{1, 1, true}, {2, 10, false}, {11, 19, true}, {20, 22, false}, {23, 33, true},
                           {34, 35, false}, {36, 41, true}, {42, 43, false}, {44, 112, true}};
    int trueCount = 0;
    for (const Range& r : table) {
        for (int q = r.first; q <= r.last; ++q) {
            SCOPED_TRACE(q);
            EXPECT_EQ(config.capability(q), r.answer);
            trueCount += config.capability(q) ? 1 : 0;
        }
    }
    // The true ranges hold 1 + 9 + 11 + 6 + 69 = 96 numbers.
    EXPECT_EQ(trueCount, 96);
    // The numbers just outside the table, 0 and 113, answer false.
    EXPECT_FALSE(config.capability(0));
    EXPECT_FALSE(config.capability(113));
    EXPECT_FALSE(config.capability10()); // the default of WriteTagsmithToXmp
}

TEST(KVHostConfig, IdentityAfterCompletion)
{
    const KVHostConfig& config = completed();
    EXPECT_EQ(config.productKey(), kHXProductKavora);
    ASSERT_NE(config.product(), nullptr);
    EXPECT_NE(config.edition(), nullptr);
    EXPECT_EQ(config.editionIndex(), 0);
    EXPECT_EQ(config.productDisplayName(), QStringLiteral("Kavora"));
    EXPECT_EQ(KVHostConfig::productCode(), QStringLiteral("kavora"));

    // A fresh, independent string on each call.
    QString first = config.productDisplayName();
    const QString second = config.productDisplayName();
    first.append(QStringLiteral("x"));
    EXPECT_EQ(second, QStringLiteral("Kavora"));

    EXPECT_TRUE(config.photoSettingPresetTypes().isEmpty());
    // Asked a second time, so that the first call is seen to leave nothing behind.
    EXPECT_TRUE(config.photoSettingPresetTypes().isEmpty());
}

TEST(KVHostConfig, PluginIdMap)
{
    const KVHostConfig& config = completed();
    const auto& map = config.pluginIdMap();
    // The map is keyed by QString while the constants are CFStrings, so they are converted before
    // the lookup.
    const QString processKey = HXQtStringUtils::createQStringFromCFStringRef(kHXTRXPluginIDProcess);
    const QString resizeKey = HXQtStringUtils::createQStringFromCFStringRef(kHXTRXPluginIDResize);
    ASSERT_TRUE(map.contains(processKey));
    ASSERT_TRUE(map.contains(resizeKey));
    EXPECT_EQ(map.size(), 2);
    const std::list<QString>& process = map.value(processKey);
    ASSERT_FALSE(process.empty());
    // The preferred identifier is the head of the list, here the form ending in 3.
    EXPECT_EQ(config.pluginID(), process.front());
    // Numbered forms run from the highest down; the bare identifier closes each run.
    auto it = process.begin();
    const QString bare = QStringLiteral("com.halvex.tagsmith.process");
    EXPECT_EQ(*it++, bare + QStringLiteral("3"));
    EXPECT_EQ(*it++, bare + QStringLiteral("2"));
    EXPECT_EQ(*it++, bare + QStringLiteral("1"));
    EXPECT_EQ(*it++, bare);
}

TEST(KVHostConfig, SupportFolder)
{
    const KVHostConfig& config = completed();
    const HXQtPath user = config.supportFolderPath(false);
    EXPECT_FALSE(user.isEmpty());
    EXPECT_TRUE(user.path().startsWith(QDir::homePath()));
    // No installed support folder next to the test program: an empty path, no failure.
    EXPECT_TRUE(config.supportFolderPath(true).isEmpty());
    // An incomplete configuration has no product and so no folder.
    KVHostConfig bare;
    // The user folder is asked for here because the completed configuration does have one, so the
    // empty path can only come from the missing product.
    EXPECT_TRUE(bare.supportFolderPath(false).isEmpty());
    EXPECT_TRUE(bare.productDisplayName().isEmpty());
}
