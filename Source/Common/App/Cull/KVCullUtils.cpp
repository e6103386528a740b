#include "KVCullUtils.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXEffects/HXEffects.h"

namespace {

const float kSampleScale = 65025.0f;   // 255 squared: the variance for 8-bit sample values
const float kBlurryBelow = 30.0f;
const float kSoftBelow = 60.0f;

} // namespace

namespace KVCullUtils {

int blurClassOfScore(float inScore)
{
    // Both limits are exclusive: exactly 30 is already soft and exactly 60 is sharp.
    if (inScore < kBlurryBelow)
        return kBlurClassBlurry;
    if (inScore < kSoftBelow)
        return kBlurClassSoft;
    return kBlurClassSharp;
}

int blurClass(HXImageRef inImage, int& outClass)
{
    float score = 0.0f;
    HX_CHECK(blurScore(inImage, score));
    outClass = blurClassOfScore(score);
    return kHXStatusOK;
}

int blurScore(HXImageRef inImage, float& outScore)
{
    const QRect bounds = HXImageGetBounds(inImage);
    if (bounds.isEmpty()) {
        HXLog(HXLogLevel::Warning, QStringLiteral("KVCullUtils: no pixels to measure for blur"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // At the image's own size: the job's pixels are the size the verdict is for, and enlarging a
    // small photo would blur it before it is measured.
    QImage pixels;
    cv::Mat gray;
    HX_CHECK(HXEffectsGrayViewOfImage(HXImageGetQImage(inImage), &pixels, &gray));
    // The measure reads the 8-bit samples as their float conversion would give them: the same
    // score without a float copy of the photo (the job measures many photos at once).
    float variance = 0.0f;
    HX_CHECK(HXEffectsVarianceOfLaplacianF(gray, &variance));
    outScore = variance * kSampleScale;
    return kHXStatusOK;
}

} // namespace KVCullUtils
