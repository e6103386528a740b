#pragma once

#include "HXQtCore/Explore/HXExploreToolsForFilterImpl.h"

class QDStackSettings;

// Answers the photo index's questions about a photo's non-destructive settings from the
// presets service. Keeps no state between calls and takes its own service reference on each
// call, so any of the index's threads may ask.
//
// The flags word: 0 without a settings service or when the settings report none of the
// facts; 2 when the service runs but the photo has no settings or they cannot be read;
// otherwise one bit per fact of the settings summary (kFactBits, never combined with 2).
class KVToolsForFilter : public HXExploreToolsForFilterImpl {
public:
    static constexpr int kFlagsNoSettings = 2;
    // The bits of the summary's eight facts, in the order QDStackSettings declares them.
    static constexpr int kFactBits[8] = {0x08, 0x10, 0x80, 0x100, 0x800, 0x20, 0x40, 0x200};

    KVToolsForFilter(IHXExploreCore* inCore, bool inFlag);
    ~KVToolsForFilter() override;

    int getSettingsFlags(const QString& inPhotoPath, int& outFlags) override;
    int getSettingsCreated(const QString& inPhotoPath, QDateTime& outCreated) override;

    // The fact bits of a summary.
    static int flagsForSummary(const QDStackSettings& inSummary);
};
