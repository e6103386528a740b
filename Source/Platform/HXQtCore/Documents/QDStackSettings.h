#pragma once

#include "HXCore/CBaseCore.h"

// What a photo's settings archive holds, as eight yes/no facts, in this order. Reference
// counted; made by QDStackDocCtrlr::availableSettingsArchive.
class QDStackSettings : public CBaseCore {
public:
    bool mHasToneAdjustments = false;     // exposure, contrast, highlights, shadows, whites, blacks
    bool mHasColorAdjustments = false;    // temperature, tint, vibrance, saturation, colour mixer
    bool mHasCrop = false;                // a crop rectangle or a straighten angle
    bool mHasLocalAdjustments = false;    // masks
    bool mHasBlackAndWhite = false;
    bool mHasDetail = false;              // sharpening, noise reduction
    bool mHasEffects = false;             // vignette, grain, dehaze
    bool mHasLensCorrections = false;     // lens profile, geometry
};
