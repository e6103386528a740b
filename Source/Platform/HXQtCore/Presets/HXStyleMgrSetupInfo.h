#pragma once

#include <QString>

// What a styles manager is set up with: the category of presets its styles live in (type and
// display name), the product the presets belong to, and which commands its menu offers.
class HXStyleMgrSetupInfo {
public:
    HXStyleMgrSetupInfo();
    ~HXStyleMgrSetupInfo();

    QString mCategoryType;
    QString mCategoryName;
    QString mPersonalityID;      // the product's plug-in id: every preset and the category carry it
    bool mCanUpdateStyle = true;
    bool mCanSaveStyle = true;
    bool mCanDeleteStyle = true;
};
