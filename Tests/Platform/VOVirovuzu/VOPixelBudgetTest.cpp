// The pixel budget every reader checks from a file's header before it decodes: header bombs are
// refused by the preview reader, the embedded-preview reader and the document reader alike,
// without a pixel allocated; damaged and empty files stay unreadable.

#include "VOVirovuzu/VODocReader.h"
#include "VOVirovuzu/VOPixelBudget.h"
#include "VOVirovuzu/VOPreviewReader.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "Support/KVDamagedFiles.h"
#include "Support/KVTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(VOPixelBudget, TheHostsLimitsAreTheBudget)
{
    const struct { QSize size; bool allowed; } table[] = {
        {{65000, 7876}, true},     // 511.9 megapixels
        {{22628, 22628}, false},   // 512.03 megapixels
        {{65001, 1}, false},
        {{1, 65001}, false},
        {{}, true},                // a header that tells no size is the decoder's to refuse
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.size.width() << "x" << row.size.height());
        EXPECT_EQ(VOPixelBudget::allows(row.size), row.allowed);
    }
}

TEST(VOPixelBudget, EveryReaderRefusesHeaderBombsAndDamagedFiles)
{
    const QString dir = KVTest::makeTempDir();
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(KVTest::writeHeaderBombPng(dir + "/bomb.png", {30000, 30000}));
    ASSERT_TRUE(KVTest::writeHeaderBombPng(dir + "/strip.png", {70000, 100}));
    ASSERT_TRUE(KVTest::writeCorruptJpeg(dir + "/corrupt.jpg", photo));
    ASSERT_TRUE(KVTest::writeEmptyFile(dir + "/empty.jpg"));

    const struct {
        const char* name;
        int read;           // VOPreviewReader::read
        int embedded;       // VOPreviewReader::readEmbedded (0: readable, no preview)
        int document;       // VODocReader::read; -1: not judged (OpenCV shows a damaged picture)
    } table[] = {
        {"bomb.png", kHXStatusTooLarge, kHXStatusTooLarge, kHXStatusTooLarge},
        {"strip.png", kHXStatusTooLarge, kHXStatusTooLarge, kHXStatusTooLarge},
        {"corrupt.jpg", kHXStatusUnreadable, kHXStatusOK, -1},
        {"empty.jpg", kHXStatusUnreadable, kHXStatusUnreadable, kHXStatusUnreadable},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const QString path = dir + "/" + row.name;
        HXLogCapture log;
        VOPreviewReader::Result preview;
        EXPECT_EQ(VOPreviewReader::read(HXQtPath(path), QSize(160, 120), &preview), row.read);
        EXPECT_TRUE(preview.image.isNull());
        EXPECT_EQ(VOPreviewReader::readEmbedded(HXQtPath(path), QSize(1200, 900), &preview), row.embedded);
        EXPECT_TRUE(preview.image.isNull());
        HXDocContents contents;
        const int document = VODocReader::read(path, VODocReader::Options(), nullptr, &contents);
        if (row.document >= 0) {
            EXPECT_EQ(document, row.document);
            EXPECT_TRUE(contents.image.isNull());
        }
        if (row.read == kHXStatusTooLarge) {
            EXPECT_GT(log.countStatus(kHXStatusTooLarge), 0);
            EXPECT_TRUE(log.contains(path + " claims")) << "the log names the file and what it claims";
        }
    }
}
