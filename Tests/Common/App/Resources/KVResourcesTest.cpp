// The program's embedded resource tree: its images at their sizes and the platform's
// configuration model.

#include "HXCore/HXLog.h"
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Components/HXComponentMgr.h"
#include "HXQtCore/Explore/HXExploreService.h"
#include "HXQtCore/HXConfig.h"
#include "HXQtCore/Presets/HXNDService.h"
#include "HXWidgets/HXWidgetsLoadImage.h"

#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

// Compares the complete list of files, so adding, removing or renaming a resource under either
// root means changing this list too.
TEST(KVResourcesTest, TreeHoldsTheImagesAndTheModel)
{
    QStringList entries;
    for (const char* folder : {":/Kavora", ":/Strafold"}) {
        QDirIterator it(QLatin1String(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
    }
    // Sorting makes the comparison independent of the iterator's order. The order is by character
    // code: capitals come before small letters, and ".png" before "@2x.png".
    entries.sort();
    EXPECT_EQ(entries, (QStringList{":/Kavora/HalvexTeam.png", ":/Kavora/ShopLooks.png", ":/Kavora/ShopLooks@2x.png",
                                    ":/Kavora/flag-flagged.png", ":/Kavora/flag-flagged@2x.png",
                                    ":/Kavora/flag-reject.png", ":/Kavora/flag-reject@2x.png",
                                    ":/Kavora/flag-unflagged.png", ":/Kavora/flag-unflagged@2x.png",
                                    ":/Strafold/HXConfig"}));
}

TEST(KVResourcesTest, EveryImageLoadsAtItsSizeAndItsHighDensitySiblingAtTwice)
{
    // The size is that of the normal image in pixels; highDensity says whether an "@2x" sibling
    // exists in the tree.
    const struct { const char* path; QSize size; bool alpha; bool highDensity; } images[] = {
        {":/Kavora/flag-unflagged.png", {10, 12}, true, true},
        {":/Kavora/flag-flagged.png", {10, 11}, true, true},
        {":/Kavora/flag-reject.png", {10, 11}, true, true},
        {":/Kavora/ShopLooks.png", {13, 11}, true, true},
        {":/Kavora/HalvexTeam.png", {1100, 500}, false, false},
    };
    HXLogCapture log;
    for (const auto& image : images) {
        SCOPED_TRACE(image.path);
        const QImage normal = HXWidgetsLoadImage(QLatin1String(image.path), 1.0);
        EXPECT_EQ(normal.size(), image.size);
        EXPECT_EQ(normal.hasAlphaChannel(), image.alpha);
        EXPECT_EQ(normal.devicePixelRatio(), 1.0);
        const QImage dense = HXWidgetsLoadImage(QLatin1String(image.path), 2.0);
        // With a sibling, a 10 by 12 flag loads as 20 by 24 pixels at ratio 2.0, which is 10 by 12
        // on screen again. HalvexTeam.png has none, so a request for 2.0 gives the 1100 by 500
        // image at ratio 1.0.
        EXPECT_EQ(dense.size(), image.highDensity ? image.size * 2 : image.size);
        EXPECT_EQ(dense.devicePixelRatio(), image.highDensity ? 2.0 : 1.0);
        // Same size on screen either way.
        EXPECT_EQ(dense.deviceIndependentSize(), QSizeF(image.size));
    }
    // Falling back to the normal image when there is no sibling is not an error and must leave no
    // log entry.
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST(KVResourcesTest, ConfigurationModelGivesTheGroupsThePlatformReads)
{
    HXConfig* config = HXConfig::sharedInstance();
    // The values are read only after initialize() has succeeded for this product; the assertion
    // ends the test otherwise.
    ASSERT_EQ(config->initialize(kHXProductKavora), kHXStatusOK);
    const QVariantMap values = config->values();
    for (const char* group : {HXComponentMgr::kConfigCman, HXExploreService::kConfigExploreService,
                              HXNDService::kConfigNdService}) {
        SCOPED_TRACE(group);
        EXPECT_TRUE(values.contains(QLatin1String(group)));
    }
    // Starts at -1 so that the expected 0 has to come from the configuration and can't be a
    // leftover initial value.
    int logLevel = -1;
    config->valueInt(QLatin1String(HXComponentMgr::kConfigCman), QLatin1String(HXComponentMgr::kConfigCmanLogLevel),
                     logLevel);
    EXPECT_EQ(logLevel, 0);
}
