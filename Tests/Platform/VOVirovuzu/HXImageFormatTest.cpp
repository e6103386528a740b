// Photo files opened as documents, their embedded previews, and debugging images.

#include "VOVirovuzu/HXImageFormat.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "Support/KVExifTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <exiv2/exiv2.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A BGR(A) or grey image of the given depth with a left half of one colour and a right half of
// another, so a turn or a mirror shows.
cv::Mat halves(int inType, cv::Scalar inLeft, cv::Scalar inRight, int inWidth = 64, int inHeight = 32)
{
    // The whole image starts in the right colour and the left half is painted over it. The
    // rectangle is a view onto the same pixels, so setTo changes mat itself. At the default width,
    // columns 0 to 31 are left and 32 to 63 right.
    cv::Mat mat(inHeight, inWidth, inType, inRight);
    mat(cv::Rect(0, 0, inWidth / 2, inHeight)).setTo(inLeft);
    return mat;
}

QString write(const QString& inPath, const cv::Mat& inMat)
{
    // OpenCV picks the file format from the extension. EXPECT is used because ASSERT cannot return
    // from a function with a result; the path is returned so that calls can sit inside a table of
    // cases.
    EXPECT_TRUE(cv::imwrite(QFile::encodeName(inPath).toStdString(), inMat));
    return inPath;
}

void setOrientation(const QString& inPath, int inOrientation)
{
    // The existing Exif data is read and extended, not replaced, so other tags in the file
    // survive. The value is written as a 16-bit unsigned number, the type Exif defines for this
    // tag.
    auto image = Exiv2::ImageFactory::open(inPath.toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    exif["Exif.Image.Orientation"] = uint16_t(inOrientation);
    image->setExifData(exif);
    image->writeMetadata();
}

struct Opened {
    int status = -1;
    HXDocContents contents;
};

// Opens a file and returns copies of what the tests need, so callers have no document to release.
Opened open(const QString& inPath, HXProgressRef inProgress = nullptr)
{
    Opened opened;
    HXDocRef doc = nullptr;
    opened.status = HXImageFormatOpenDocument(inPath, VODocReader::Options(), inProgress, &doc);
    // Also runs with a null document when the open has failed; the cancelled case relies on
    // getting a null image then. The contents are copied out before the document is released.
    opened.contents = HXDocGetContents(doc);
    if (doc) {
        // The caller must hold the only reference, otherwise the single release below would not
        // free the document.
        EXPECT_EQ(HXDocGetRetainCount(doc), 1);
        EXPECT_EQ(HXImageGetQImage(HXDocGetImage(doc)), opened.contents.image);
    }
    HXDocRelease(doc);
    return opened;
}

} // namespace

TEST(HXImageFormatTest, DocumentsDescribeColourModeDepthAndWhatTheCompositeLeavesOut)
{
    const QString dir = KVTest::makeTempDir();
    // OpenCV orders channels blue, green, red, alpha, so red is the third number. The 16-bit
    // colours use 65535 for full strength.
    const cv::Scalar red8(0, 0, 255, 255), blue8(255, 0, 0, 255);
    const cv::Scalar red16(0, 0, 65535, 65535), blue16(65535, 0, 0, 65535);

    cv::Mat halfClear = halves(CV_8UC4, red8, blue8);
    // The clear half is still blue underneath. The expected white therefore proves that alpha was
    // applied, as plainly dropping the channel would show blue.
    halfClear(cv::Rect(32, 0, 32, 32)).setTo(cv::Scalar(255, 0, 0, 0));   // right half transparent
    // The second page has the colours swapped, so reading the wrong page would show blue on the
    // left.
    const QString pages = dir + "/pages.tif";
    ASSERT_TRUE(cv::imwritemulti(QFile::encodeName(pages).toStdString(),
                                 std::vector<cv::Mat>{halves(CV_8UC3, red8, blue8), halves(CV_8UC3, blue8, red8)}));

    // What one file should be described as. An elements value of 0 means that the composite leaves
    // nothing out; left and right are compared only where a composite is expected.
    struct Case {
        const char* what;
        QString path;
        HXDocColorMode mode;
        int bits;
        unsigned elements;
        QImage::Format format;   // Format_Invalid: no composite
        QRgb left;
        QRgb right;
    };
    // Grey and float files still open with success and report their mode and depth, but carry no
    // image. For 16-bit files pixel() returns 8 bits per channel, so 65535 is expected as 255.
    const Case cases[] = {
        {"8-bit RGB", write(dir + "/rgb8.png", halves(CV_8UC3, red8, blue8)), HXDocColorMode::RGB, 8, 0,
         QImage::Format_RGB888, qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {"16-bit RGB", write(dir + "/rgb16.png", halves(CV_16UC3, red16, blue16)), HXDocColorMode::RGB, 16, 0,
         QImage::Format_RGBX64, qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {"alpha flattened over white", write(dir + "/alpha.png", halfClear), HXDocColorMode::RGB, 8,
         kHXDocElementAlphaChannel, QImage::Format_RGB888, qRgb(255, 0, 0), qRgb(255, 255, 255)},
        {"first page of several", pages, HXDocColorMode::RGB, 8, kHXDocElementExtraPages, QImage::Format_RGB888,
         qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {"grey", write(dir + "/grey.png", cv::Mat(32, 64, CV_8UC1, cv::Scalar(128))), HXDocColorMode::Grayscale, 8, 0,
         QImage::Format_Invalid, 0, 0},
        {"16-bit grey", write(dir + "/grey16.png", cv::Mat(32, 64, CV_16UC1, cv::Scalar(4000))),
         HXDocColorMode::Grayscale, 16, 0, QImage::Format_Invalid, 0, 0},
        {"32-bit float RGB", write(dir + "/float.tif", cv::Mat(32, 64, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5))),
         HXDocColorMode::RGB, 32, 0, QImage::Format_Invalid, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Opened opened = open(c.path);
        ASSERT_EQ(opened.status, kHXStatusOK);
        EXPECT_EQ(opened.contents.path, c.path);
        EXPECT_EQ(opened.contents.colorMode, c.mode);
        EXPECT_EQ(opened.contents.bitsPerChannel, c.bits);
        EXPECT_EQ(opened.contents.unsupportedElements, c.elements);
        // Nothing further to compare without a composite; pixel() on a null image would be
        // invalid.
        if (c.format == QImage::Format_Invalid) {
            EXPECT_TRUE(opened.contents.image.isNull());
            continue;
        }
        ASSERT_EQ(opened.contents.image.format(), c.format);
        EXPECT_EQ(opened.contents.image.size(), QSize(64, 32));
        // PNG and TIFF keep these colours exactly, so equality is possible. Columns 4 and 60 lie
        // well inside their halves.
        EXPECT_EQ(opened.contents.image.pixel(4, 16), c.left);
        EXPECT_EQ(opened.contents.image.pixel(60, 16), c.right);
    }
}

TEST(HXImageFormatTest, DocumentsAreUprightAndHalfSizeOnRequest)
{
    const QString dir = KVTest::makeTempDir();
    const QString path = write(dir + "/turned.jpg", halves(CV_8UC3, cv::Scalar(0, 0, 255), cv::Scalar(255, 0, 0)));
    // The tag is added after writing and the pixels stay 64 by 32, so only a reader that applies
    // the orientation returns 32 by 64.
    setOrientation(path, 6);   // stored turned: shown a quarter turn clockwise

    HXDocRef doc = nullptr;
    ASSERT_EQ(HXImageFormatOpenDocument(path, VODocReader::Options(), nullptr, &doc), kHXStatusOK);
    const QImage upright = HXDocGetContents(doc).image;
    HXDocRelease(doc);
    ASSERT_EQ(upright.size(), QSize(32, 64));
    // JPEG changes colours slightly, so the main channel is compared with a threshold rather than
    // an exact value.
    EXPECT_GT(qRed(upright.pixel(16, 4)), 200);    // the stored left half is now on top
    EXPECT_GT(qBlue(upright.pixel(16, 60)), 200);

    // Both options are tested together: 64 by 32 halved is 32 by 16, whereas applying the
    // orientation would give 16 by 32.
    VODocReader::Options asStored;
    asStored.applyOrientation = false;
    asStored.halfSize = true;
    ASSERT_EQ(HXImageFormatOpenDocument(path, asStored, nullptr, &doc), kHXStatusOK);
    EXPECT_EQ(HXDocGetContents(doc).image.size(), QSize(32, 16));
    HXDocRelease(doc);
}

TEST(HXImageFormatTest, MissingUnreadableAndCancelledOpens)
{
    const QString dir = KVTest::makeTempDir();
    const QString garbage = dir + "/garbage.jpg";
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The extension promises a JPEG but the bytes are text, so the file exists and fails only on
    // decoding.
    file.write("not a photo at all");
    file.close();
    const QString good = write(dir + "/good.png", halves(CV_8UC3, cv::Scalar(0, 0, 255), cv::Scalar(255, 0, 0)));
    HXRef<HXProgress> cancelled = HXRef<HXProgress>::adopt(HXProgressCreate());
    // Cancelled before the open begins, so the outcome does not depend on timing.
    cancelled->cancel();

    HXLogCapture capture;
    EXPECT_EQ(open(dir + "/missing.jpg").status, kHXStatusNotFound);
    EXPECT_EQ(open(garbage).status, kHXStatusUnreadable);
    // A folder exists on disk but counts as not found, because it is not a file.
    EXPECT_EQ(open(dir).status, kHXStatusNotFound);
    const Opened stopped = open(good, cancelled.get());
    EXPECT_EQ(stopped.status, kHXStatusCancelled);
    EXPECT_TRUE(stopped.contents.image.isNull());
    // Cancelling is the user's wish and leaves no log entry, unlike the unreadable file.
    EXPECT_EQ(capture.countStatus(kHXStatusCancelled), 0);
    EXPECT_GT(capture.countStatus(kHXStatusUnreadable), 0);
}

TEST(HXImageFormatTest, PreviewDocumentsHoldTheBestEmbeddedPreview)
{
    const QString dir = KVTest::makeTempDir();
    // The photo is blue and the embedded thumbnail red, so the colour tells which of the two came
    // back.
    const QString plain = write(dir + "/plain.jpg", cv::Mat(1200, 1600, CV_8UC3, cv::Scalar(255, 0, 0)));
    const QString withThumb = dir + "/thumb.jpg";
    ASSERT_TRUE(QFile::copy(plain, withThumb));
    KVTest::embedThumbnail(withThumb, QSize(320, 240), Qt::red);

    // Returns the status and hands out a preview that the caller must release. The preview is null
    // if the file embeds none.
    const auto previewOf = [](const QString& inPath, int inKind, HXImageRef* outPreview) {
        CFURLRef url = HXCFURLCreate(QUrl::fromLocalFile(inPath));
        HXDocRef doc = nullptr;
        const int status = HXImageFormatGetPreviews(url, inKind, QSize(1024, 1024), &doc);
        *outPreview = HXDocGetBestPreview(doc);
        // The extra reference must be taken before the document is released, or the preview could
        // go away with it. It is also called with null when there is no preview.
        HXImageRetain(*outPreview);
        HXDocRelease(doc);
        CFRelease(url);
        return status;
    };
    HXImageRef preview = nullptr;
    ASSERT_EQ(previewOf(withThumb, kHXPreviewKindEmbedded, &preview), kHXStatusOK);
    ASSERT_TRUE(preview);
    EXPECT_EQ(HXImageGetBounds(preview).size(), QSize(320, 240));
    EXPECT_GT(qRed(HXImageGetQImage(preview).pixel(10, 10)), 200);
    // Balances the retain in previewOf; the next call overwrites the pointer and the reference
    // would be lost.
    HXImageRelease(preview);

    // A file without a preview is not an error: the status is OK and the pointer null, so callers
    // have to check both.
    EXPECT_EQ(previewOf(plain, kHXPreviewKindEmbedded, &preview), kHXStatusOK);
    EXPECT_FALSE(preview);
    HXLogCapture capture;
    // The file itself is fine, so the refusal can come only from the requested kind.
    EXPECT_EQ(previewOf(plain, 1, &preview), kHXStatusNotSupported);
    EXPECT_EQ(previewOf(dir + "/missing.jpg", kHXPreviewKindEmbedded, &preview), kHXStatusNotFound);
}

TEST(HXImageFormatTest, DebugImagesGoIntoTheDumpFolderUnderPlainNames)
{
    QImage pixels(8, 6, QImage::Format_RGB32);
    pixels.fill(Qt::green);
    HXImageRef image = HXImageCreateWithQImage(pixels);
    const QString folder = HXImageFormatDebugDumpFolder();
    // The folder must lie inside the test sandbox, which keeps dumps away from the user's own
    // data.
    EXPECT_EQ(folder, KVTest::sandboxRoot() + "/data/Kavora/DebugDump");

    ASSERT_EQ(HXImageFormatDumpImageUTF8(image, "LookImage", 0), kHXStatusOK);
    // The name is given without an extension and ".png" is added. PNG is lossless, so the green
    // can be compared exactly.
    const QImage written(folder + "/LookImage.png");
    EXPECT_EQ(written.size(), QSize(8, 6));
    EXPECT_EQ(written.pixel(1, 1), qRgb(0, 255, 0));

    HXLogCapture capture;
    // A name must be a plain file name: empty, null, ".." and anything with a slash are refused.
    // The list type is spelled out because it cannot be deduced from a mix of string literals and
    // nullptr.
    for (const char* name : std::initializer_list<const char*>{"", "..", "../escape", "sub/name", nullptr})
        EXPECT_EQ(HXImageFormatDumpImageUTF8(image, name, 0), kHXStatusBadInput) << (name ? name : "null");
    EXPECT_EQ(HXImageFormatDumpImageUTF8(nullptr, "Empty", 0), kHXStatusBadInput);
    // Looks in the parent of the dump folder, where "../escape" would have ended up.
    EXPECT_FALSE(QFile::exists(QFileInfo(folder).path() + "/escape.png"));
    HXImageRelease(image);
}
