/*
 * Publishes a document's composite as the current image of its single stack, and condenses a JSON
 * settings archive into yes/no facts. The two tasks share no state: the image path works on the
 * controller's document and stack, while the archive reader is static and works only on the bytes
 * it is given.
 */
#include "QDStackDocCtrlr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "QDStackSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Whether any of the settings is present with a value other than 0 (or false, or empty).
bool anyNonZero(const QJsonObject& inSettings, std::initializer_list<const char*> inNames)
{
    // The first setting that counts ends the search. An absent name or a JSON null matches none of
    // the tests. So an exposure of 0, false, an empty masks array and an empty crop object do not
    // count, while -0.5 does; a string counts by its length, so "0" counts too.
    for (const char* name : inNames) {
        const QJsonValue value = inSettings.value(QLatin1String(name));
        if (value.isDouble() && value.toDouble() != 0.0)
            return true;
        if (value.isBool() && value.toBool())
            return true;
        if ((value.isObject() && !value.toObject().isEmpty()) || (value.isArray() && !value.toArray().isEmpty()))
            return true;
        if (value.isString() && !value.toString().isEmpty())
            return true;
    }
    return false;
}

} // namespace

int QDStackDocCtrlr::availableSettingsArchive(CFDataRef inData, const QRectF& inBounds, QDStackSettings** outSummary)
{
    Q_UNUSED(inBounds);
    if (!outSummary)
        return kHXStatusBadInput;
    *outSummary = nullptr;
    if (!inData)
        return kHXStatusBadInput;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(HXCFDataGetBytes(inData), &error);
    // The summary is allocated only after this check, so the failure paths have nothing to
    // release. A valid JSON array is refused as well, since the settings are looked up by name.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return kHXStatusBadInput;
    const QJsonObject s = doc.object();
    auto* summary = new QDStackSettings;
    // Each fact is true as soon as one setting in its group counts; names outside these groups are
    // ignored. For example, Contrast2012 at 0 with Shadows2012 at 20 sets mHasToneAdjustments.
    summary->mHasToneAdjustments =
        anyNonZero(s, {"Exposure2012", "Contrast2012", "Highlights2012", "Shadows2012", "Whites2012", "Blacks2012"});
    summary->mHasColorAdjustments = anyNonZero(s, {"Temperature", "Tint", "Vibrance", "Saturation", "ColorMixer"});
    summary->mHasCrop = anyNonZero(s, {"crop", "CropAngle"});
    summary->mHasLocalAdjustments = anyNonZero(s, {"masks"});
    summary->mHasBlackAndWhite = anyNonZero(s, {"ConvertToGrayscale"});
    summary->mHasDetail = anyNonZero(s, {"Sharpness", "LuminanceSmoothing", "ColorNoiseReduction"});
    summary->mHasEffects = anyNonZero(s, {"PostCropVignetteAmount", "GrainAmount", "Dehaze"});
    summary->mHasLensCorrections = anyNonZero(s, {"LensProfileEnable", "PerspectiveVertical", "PerspectiveHorizontal"});
    *outSummary = summary;
    return kHXStatusOK;
}

int QDStackDocCtrlr::createStackImage(const HXCoreStackCreateImageParams& inParams, HXCoreStackImageResult** outResult)
{
    *outResult = nullptr;
    if (inParams.identifier.isEmpty()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // The image is borrowed from the document and not released here. The stack and the result each
    // take their own reference, so the result's pixels outlive both a later change of the stack's
    // image and the controller itself.
    HXImageRef image = HXDocGetImage(document());
    if (!image) {
        HX_LOG_STATUS(kHXStatusNotFound);
        return kHXStatusNotFound;
    }
    mStack.setCurrentImage(image);
    *outResult = new HXCoreStackImageResult(inParams.identifier, image);
    return kHXStatusOK;
}

QDStackCtrlr* QDStackDocCtrlr::localImageStackCtrlr(int inIndex)
{
    // The pointer is to a member, so it is valid only while this controller is.
    return inIndex == 0 ? &mStack : nullptr;
}
