#pragma once

#include "KVPrefsView.h"

class HalvexPanes;
class KVCullGradeSettings;
class KVPaneCullSetDefaults;
class KVPaneCullSetMetaData;
class QVBoxLayout;

// The Cull page: the grades written to Lightroom ("Set Metadata") and the defaults of a new
// analysis ("Culling Defaults"), two panes in a stack built by load.
class KVPrefsViewCull : public KVPrefsView {
    Q_OBJECT
public:
    KVPrefsViewCull();
    ~KVPrefsViewCull() override;

    int load() override;
    int save() override;
    // Refuses grades of which two are alike (rating, pick status and label, the label without
    // regard to case), with a warning.
    bool validate() override;

    // Whether two of the grades are alike in the sense of validate.
    static bool hasCollidingGrades(const KVCullGradeSettings& inGrades);

    KVPaneCullSetMetaData* setMetaDataPane() const { return mPaneSetMetaData; }
    KVPaneCullSetDefaults* setDefaultsPane() const { return mPaneSetDefaults; }

private:
    HalvexPanes* mPanes = nullptr;
    QVBoxLayout* mLayout = nullptr;
    KVPaneCullSetMetaData* mPaneSetMetaData = nullptr;
    KVPaneCullSetDefaults* mPaneSetDefaults = nullptr;
};
