#pragma once

#include "HXWidgets/HalvexPaneControlsWidget.h"

class HalvexCheckBox;
class KVCullThresholds;

// The "Culling Defaults" pane of the Cull preferences: the thresholds a new analysis starts
// with, whether it marks eyes-closed and blurry photos, and whether it includes subfolders.
class KVPaneCullSetDefaults : public HalvexPaneControlsWidget {
    Q_OBJECT
public:
    KVPaneCullSetDefaults();
    ~KVPaneCullSetDefaults() override;

    // Fills the controls from the settings.
    void load();
    // Writes the four culling defaults into the settings.
    void save();

    KVCullThresholds* thresholds() const;
    HalvexCheckBox* markEyesClosedAndBlurryCheckBox() const;
    HalvexCheckBox* recurseCheckBox() const;

private:
    struct Form;
    Form* const mForm;
};
