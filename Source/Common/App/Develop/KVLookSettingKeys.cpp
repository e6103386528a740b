#include "KVLookSettingKeys.h"

// 69 names: the parametric and point tone curves, the colour mixer, colour grading and split
// toning, grain, the post-crop vignette and the calibration.
const QStringList kLookSettingKeys = {
    QStringLiteral("Look"), QStringLiteral("ParametricDarks"), QStringLiteral("ParametricHighlightSplit"),
    QStringLiteral("ParametricHighlights"), QStringLiteral("ParametricLights"),
    QStringLiteral("ParametricMidtoneSplit"), QStringLiteral("ParametricShadowSplit"),
    QStringLiteral("ParametricShadows"), QStringLiteral("CurveRefineSaturation"),
    QStringLiteral("ToneCurveName2012"), QStringLiteral("ToneCurvePV2012"),
    QStringLiteral("ToneCurvePV2012Blue"), QStringLiteral("ToneCurvePV2012Green"),
    QStringLiteral("ToneCurvePV2012Red"), QStringLiteral("HueAdjustmentAqua"),
    QStringLiteral("HueAdjustmentBlue"), QStringLiteral("HueAdjustmentGreen"),
    QStringLiteral("HueAdjustmentMagenta"), QStringLiteral("HueAdjustmentOrange"),
    QStringLiteral("HueAdjustmentPurple"), QStringLiteral("HueAdjustmentRed"),
    QStringLiteral("HueAdjustmentYellow"), QStringLiteral("LuminanceAdjustmentAqua"),
    QStringLiteral("LuminanceAdjustmentBlue"), QStringLiteral("LuminanceAdjustmentGreen"),
    QStringLiteral("LuminanceAdjustmentMagenta"), QStringLiteral("LuminanceAdjustmentOrange"),
    QStringLiteral("LuminanceAdjustmentPurple"), QStringLiteral("LuminanceAdjustmentRed"),
    QStringLiteral("LuminanceAdjustmentYellow"), QStringLiteral("SaturationAdjustmentAqua"),
    QStringLiteral("SaturationAdjustmentBlue"), QStringLiteral("SaturationAdjustmentGreen"),
    QStringLiteral("SaturationAdjustmentMagenta"), QStringLiteral("SaturationAdjustmentOrange"),
    QStringLiteral("SaturationAdjustmentPurple"), QStringLiteral("SaturationAdjustmentRed"),
    QStringLiteral("SaturationAdjustmentYellow"), QStringLiteral("PointColors"),
    QStringLiteral("ColorGradeBlending"), QStringLiteral("ColorGradeGlobalHue"),
    QStringLiteral("ColorGradeGlobalLum"), QStringLiteral("ColorGradeGlobalSat"),
    QStringLiteral("ColorGradeHighlightLum"), QStringLiteral("ColorGradeMidtoneHue"),
    QStringLiteral("ColorGradeMidtoneLum"), QStringLiteral("ColorGradeMidtoneSat"),
    QStringLiteral("ColorGradeShadowLum"), QStringLiteral("SplitToningBalance"),
    QStringLiteral("SplitToningHighlightHue"), QStringLiteral("SplitToningHighlightSaturation"),
    QStringLiteral("SplitToningShadowHue"), QStringLiteral("SplitToningShadowSaturation"),
    QStringLiteral("GrainAmount"), QStringLiteral("GrainFrequency"), QStringLiteral("GrainSize"),
    QStringLiteral("PostCropVignetteAmount"), QStringLiteral("PostCropVignetteFeather"),
    QStringLiteral("PostCropVignetteHighlightContrast"), QStringLiteral("PostCropVignetteMidpoint"),
    QStringLiteral("PostCropVignetteRoundness"), QStringLiteral("PostCropVignetteStyle"),
    QStringLiteral("BlueHue"), QStringLiteral("BlueSaturation"), QStringLiteral("GreenHue"),
    QStringLiteral("GreenSaturation"), QStringLiteral("RedHue"), QStringLiteral("RedSaturation"),
    QStringLiteral("ShadowTint")
};
