/*
 * Writes small PNG files to a temporary folder and loads them back, checking which file is picked
 * for a device pixel ratio and what a failed load returns. The files differ in size, so the size
 * of the result tells which one was read.
 */
#include "HXWidgets/HXWidgetsLoadImage.h"

#include "HXCore/HXLog.h"

#include "Support/KVTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QString writeImage(const QString& inPath, int inWidth, int inHeight)
{
    QImage image(inWidth, inHeight, QImage::Format_ARGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(inPath));
    return inPath;
}

} // namespace

TEST(HXWidgetsLoadImageTest, PicksTheHighDensitySiblingOnlyWhereItHelpsAndExists)
{
    const QString dir = KVTest::makeTempDir();
    const QString both = writeImage(dir + "/flag.png", 10, 12);
    writeImage(dir + "/flag@2x.png", 20, 24);
    const QString single = writeImage(dir + "/shop.png", 13, 11);

    // At ratio 2 the @2x file is used and the image carries ratio 2; without such a sibling the
    // plain file is loaded and keeps ratio 1.
    const struct { QString path; qreal ratio; QSize size; qreal dpr; } cases[] = {
        {both, 1.0, {10, 12}, 1.0},
        {both, 2.0, {20, 24}, 2.0},
        {single, 2.0, {13, 11}, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QImage image = HXWidgetsLoadImage(c.path, c.ratio);
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image.devicePixelRatio(), c.dpr);
    }
}

TEST(HXWidgetsLoadImageTest, MissingOrBrokenImagesGiveANullImageAndALogLine)
{
    const QString dir = KVTest::makeTempDir();
    QFile broken(dir + "/broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a png");
    broken.close();
    // Must exist before the loads, whose log lines are checked below.
    HXLogCapture log;
    EXPECT_TRUE(HXWidgetsLoadImage(dir + "/missing.png").isNull());
    EXPECT_TRUE(HXWidgetsLoadImage(broken.fileName()).isNull());
    // For an empty path only the null image is checked, not a log line.
    EXPECT_TRUE(HXWidgetsLoadImage(QString()).isNull());
    EXPECT_TRUE(log.contains("missing.png"));
    EXPECT_TRUE(log.contains("broken.png"));
}
