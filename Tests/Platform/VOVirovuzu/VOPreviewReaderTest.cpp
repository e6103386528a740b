/*
 * Tests the two ways of getting a small picture from a photo file. read() takes an embedded
 * preview if it covers the target and otherwise decodes the photo at reduced size, while
 * readEmbedded() looks at embedded previews alone. The photos are blue and their thumbnails red,
 * so the colour of the result, together with its source field, shows which way was taken. Failures
 * are told apart by status: a missing file, an unreadable one, and a readable one that embeds
 * nothing.
 */
#include "VOVirovuzu/VOPreviewReader.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "Support/KVExifTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QFile>
#include <QImage>

#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

namespace {

QString writeJpeg(const QString& inPath, QSize inSize, QColor inColor)
{
    QImage image(inSize, QImage::Format_RGB32);
    image.fill(inColor);
    // Saved as JPEG, which is lossy, so the tests compare colours with a threshold.
    EXPECT_TRUE(image.save(inPath, "JPEG", 90));
    return inPath;
}

} // namespace

TEST(VOPreviewReader, ScaledDecodeFitsTheTarget)
{
    const QString dir = KVTest::makeTempDir();
    struct Case {
        QSize file;
        QSize expected;
    };
    // The result fits inside 160 by 120 with its proportions kept: for 1200 by 1600 the height
    // decides, 120 / 1600 = 0.075, giving 90 by 120. The 100 by 80 file already fits and is not
    // enlarged.
    const Case cases[] = {{{1600, 1200}, {160, 120}}, {{1200, 1600}, {90, 120}}, {{100, 80}, {100, 80}}};
    for (const Case& c : cases) {
        // Every round overwrites the same path, so a result remembered from the previous file
        // would fail the size checks.
        const QString path = writeJpeg(dir + "/plain.jpg", c.file, Qt::blue);
        VOPreviewReader::Result result;
        ASSERT_EQ(VOPreviewReader::read(HXQtPath(path), QSize(160, 120), &result), kHXStatusOK);
        EXPECT_EQ(result.source, VOPreviewReader::Source::ScaledDecode);
        EXPECT_EQ(result.image.size(), c.expected);
        // fileSize stays the full size of the photo, whatever size was decoded.
        EXPECT_EQ(result.fileSize, c.file);
    }
}

TEST(VOPreviewReader, PrefersAnEmbeddedPreviewThatCoversTheTarget)
{
    const QString dir = KVTest::makeTempDir();
    const QString path = writeJpeg(dir + "/withthumb.jpg", {1600, 1200}, Qt::blue);
    // 320 by 240 covers the target of 160 by 120 and has to be scaled down by half.
    KVTest::embedThumbnail(path, {320, 240}, Qt::red);
    VOPreviewReader::Result result;
    ASSERT_EQ(VOPreviewReader::read(HXQtPath(path), QSize(160, 120), &result), kHXStatusOK);
    EXPECT_EQ(result.source, VOPreviewReader::Source::EmbeddedPreview);
    EXPECT_EQ(result.image.size(), QSize(160, 120));
    EXPECT_GT(qRed(result.image.pixel(80, 60)), 200);   // the thumbnail's colour, not the photo's

    // The final argument turns embedded previews off, so the same file now has to be decoded and
    // comes back blue.
    ASSERT_EQ(VOPreviewReader::read(HXQtPath(path), QSize(160, 120), &result, false), kHXStatusOK);
    EXPECT_EQ(result.source, VOPreviewReader::Source::ScaledDecode);
    EXPECT_GT(qBlue(result.image.pixel(80, 60)), 200);

    // A thumbnail too small for the target is passed over for the decoder.
    const QString small = writeJpeg(dir + "/smallthumb.jpg", {1600, 1200}, Qt::blue);
    // 80 by 60 would have to be enlarged to fill the target.
    KVTest::embedThumbnail(small, {80, 60}, Qt::red);
    ASSERT_EQ(VOPreviewReader::read(HXQtPath(small), QSize(160, 120), &result), kHXStatusOK);
    EXPECT_EQ(result.source, VOPreviewReader::Source::ScaledDecode);
    EXPECT_EQ(result.image.size(), QSize(160, 120));
}

TEST(VOPreviewReader, MissingAndUndecodableFiles)
{
    const QString dir = KVTest::makeTempDir();
    HXLogCapture log;
    VOPreviewReader::Result result;
    EXPECT_EQ(VOPreviewReader::read(HXQtPath(dir + "/none.jpg"), QSize(160, 120), &result), kHXStatusNotFound);
    QFile garbage(dir + "/garbage.jpg");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not an image at all");
    garbage.close();
    EXPECT_EQ(VOPreviewReader::read(HXQtPath(garbage.fileName()), QSize(160, 120), &result), kHXStatusUnreadable);
    // The same result object served both failed reads and must not hold an image afterwards.
    EXPECT_TRUE(result.image.isNull());
    // Exactly one log entry per failure: a second one would mean that the same error is reported
    // at two levels.
    EXPECT_EQ(log.countStatus(kHXStatusNotFound), 1);
    EXPECT_EQ(log.countStatus(kHXStatusUnreadable), 1);
}

TEST(VOPreviewReader, ReadEmbeddedReturnsOnlyWhatTheFileEmbeds)
{
    const QString dir = KVTest::makeTempDir();
    // Stored sideways with orientation 6: the preview comes back upright (portrait), brought
    // down until its shorter side is the target's.
    const QString rotated = writeJpeg(dir + "/rotated.jpg", {1600, 1200}, Qt::blue);
    KVTest::embedThumbnail(rotated, {320, 240}, Qt::red);
    {
        // Runs after the thumbnail is embedded and extends the Exif data already there, so the
        // thumbnail is kept. The block ends the life of the image object before the file is read.
        auto image = Exiv2::ImageFactory::open(rotated.toStdString());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Orientation"] = uint16_t(6);
        image->setExifData(exif);
        image->writeMetadata();
    }
    VOPreviewReader::Result result;
    ASSERT_EQ(VOPreviewReader::readEmbedded(HXQtPath(rotated), QSize(120, 160), &result), kHXStatusOK);
    EXPECT_EQ(result.source, VOPreviewReader::Source::EmbeddedPreview);
    // The stored 320 by 240 becomes 240 by 320 when turned upright, then half of that, 120 by 160.
    EXPECT_EQ(result.image.size(), QSize(120, 160));

    // No preview covers the target: the largest comes back as it is (the caller judges it).
    ASSERT_EQ(VOPreviewReader::readEmbedded(HXQtPath(rotated), QSize(1600, 1200), &result), kHXStatusOK);
    // Turned upright but not enlarged, so a caller has to compare the size with its target.
    EXPECT_EQ(result.image.size(), QSize(240, 320));

    // A readable file without previews: success without an image, never a full decode.
    const QString plain = writeJpeg(dir + "/plain.jpg", {400, 300}, Qt::blue);
    ASSERT_EQ(VOPreviewReader::readEmbedded(HXQtPath(plain), QSize(100, 75), &result), kHXStatusOK);
    // The result still held the previous image, so this also shows that it is cleared on success
    // without a preview.
    EXPECT_TRUE(result.image.isNull());
    EXPECT_EQ(result.source, VOPreviewReader::Source::None);

    QFile junk(dir + "/junk.nef");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The same byte 4096 times holds no image header, so neither the size nor the raw photo
    // extension may make it pass as a readable file without previews.
    junk.write(QByteArray(4096, '\x5a'));
    junk.close();
    EXPECT_EQ(VOPreviewReader::readEmbedded(HXQtPath(junk.fileName()), QSize(100, 75), &result), kHXStatusUnreadable);
    EXPECT_EQ(VOPreviewReader::readEmbedded(HXQtPath(dir + "/missing.jpg"), QSize(100, 75), &result), kHXStatusNotFound);
}
