// Rendering turned images: the pixels land where the crop arithmetic (HXRectFMap) puts them.

#include "HXCore/HXStatus.h"
#include "HXQtCore/Graphics/HXCoreFilterRotationTransform.h"
#include "HXQtCore/Graphics/HXCoreImageUtils.h"
#include "HXQtCore/Graphics/HXCorePixelCreator.h"
#include "HXQtCore/Graphics/HXCorePixelJob.h"

#include "Support/KVImageTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The rotation of the crop arithmetic: about the centre, then moved so that the turned frame's
// bounding box starts at the origin.
QMatrix4x4 turnAboutCentre(float inDegrees, float inWidth, float inHeight)
{
    // QMatrix4x4 multiplies each call on the right, so a point meets the last translate first:
    // centre to origin, turn, back again. At 90 degrees a 200 x 120 frame then spans x 40..160 and
    // y -40..160, and the shift by (-40, 40) brings it to 0..120 and 0..200.
    QMatrix4x4 rotation;
    rotation.translate(inWidth / 2.0f, inHeight / 2.0f);
    rotation.rotate(inDegrees, 0.0f, 0.0f, 1.0f);
    rotation.translate(-inWidth / 2.0f, -inHeight / 2.0f);
    const HXRectF box = HXRectFMap(rotation, HXRectF{0.0f, 0.0f, inWidth, inHeight});
    QMatrix4x4 shifted;
    shifted.translate(-box.x, -box.y);
    return shifted * rotation;
}

} // namespace

TEST(HXCorePixelCreator, TurnedPixelsLandWhereTheArithmeticSays)
{
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(150, 30, qRgb(255, 255, 255));   // the pixel spanning 150..151, 30..31
    for (float degrees : {0.0f, 30.0f, -12.5f, 90.0f}) {
        SCOPED_TRACE(degrees);
        const QImage turned = KVTest::turnedImage(image, degrees);
        ASSERT_FALSE(turned.isNull());
        const HXRectF box = HXRectFMap(turnAboutCentre(degrees, 200.0f, 120.0f), HXRectF{0.0f, 0.0f, 200.0f, 120.0f});
        // The margin keeps float noise from adding a pixel: a box width of 120.00001 must give
        // 120, not 121.
        EXPECT_EQ(turned.width(), int(std::ceil(box.width - 1e-3f)));
        EXPECT_EQ(turned.height(), int(std::ceil(box.height - 1e-3f)));
        // Mapping the pixel's centre rather than its corner keeps the point on the same pixel at
        // any angle. At 90 degrees it goes to (89.5, 150.5).
        const QPointF expected = turnAboutCentre(degrees, 200.0f, 120.0f).map(QPointF(150.5, 30.5));
        QPoint brightest;
        // Starting below black lets the first pixel set a position; on a tie the first one in row
        // order stays.
        int best = -1;
        for (int y = 0; y < turned.height(); ++y)
            for (int x = 0; x < turned.width(); ++x)
                if (qGray(turned.pixel(x, y)) > best) {
                    best = qGray(turned.pixel(x, y));
                    brightest = QPoint(x, y);
                }
        // The half turns a pixel index back into a centre. One pixel of tolerance leaves room for
        // resampling, which can spread the white over its neighbours.
        EXPECT_NEAR(brightest.x() + 0.5, expected.x(), 1.0);
        EXPECT_NEAR(brightest.y() + 0.5, expected.y(), 1.0);
    }
}

TEST(HXCorePixelCreator, RefusesJobsItCannotRender)
{
    HXRef<HXCorePixelJob> empty = HXRef<HXCorePixelJob>::make();
    EXPECT_EQ(HXCorePixelCreator::sharedInstance()->renderJobSync(empty.get()), kHXStatusBadInput);
    EXPECT_EQ(HXCorePixelCreator::sharedInstance()->renderJobSync(nullptr), kHXStatusBadInput);

    QImage image(10, 10, QImage::Format_RGB32);
    HXImageRef pixels = HXImageCreateWithQImage(image);
    HXRef<HXCoreImage> source = HXRef<HXCoreImage>::adopt(HXCoreImage::imageFromHXImage(pixels));
    HXImageRelease(pixels);
    HXRef<HXCorePixelJob> job = HXRef<HXCorePixelJob>::make();
    job->setImage(source.get());
    // This job has its image, so the GPU request is what gets it refused, with a status distinct
    // from that of missing input.
    job->setUseGPU(true, true);
    EXPECT_EQ(HXCorePixelCreator::sharedInstance()->renderJobSync(job.get()), kHXStatusNotSupported);
    EXPECT_EQ(job->pixels(), nullptr);
}

TEST(HXCoreImageUtils, ResolutionIndependentRectangles)
{
    const HXRectF bounds{10.0f, 20.0f, 200.0f, 100.0f};
    EXPECT_EQ(HXRectFFromResIndependent(bounds, HXRectF{0.0f, 0.0f, 1.0f, 1.0f}), bounds);
    // Position and size scale by the bounds, and the origin is added: x = 10 + 0.25 * 200 = 60, y
    // = 20 + 0.5 * 100 = 70.
    EXPECT_EQ(HXRectFFromResIndependent(bounds, HXRectF{0.25f, 0.5f, 0.5f, 0.25f}), (HXRectF{60.0f, 70.0f, 100.0f, 25.0f}));
    QMatrix4x4 quarter;
    quarter.rotate(90.0f, 0.0f, 0.0f, 1.0f);
    // The turn takes (4, 0) to (0, 4) and (0, 2) to (-2, 0), so the bounding box reaches into
    // negative x.
    EXPECT_EQ(HXRectFMap(quarter, HXRectF{0.0f, 0.0f, 4.0f, 2.0f}), (HXRectF{-2.0f, 0.0f, 2.0f, 4.0f}));
}
