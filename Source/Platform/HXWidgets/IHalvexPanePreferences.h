#pragma once

#include "HXCore/CBaseCore.h"

#include <QString>

// Where the widget kit's side panes keep their state between runs: whether the user hid a
// pane, and whether each sub-pane is expanded. Given to HalvexPanes::setPreferences; the
// kit takes a reference for as long as it uses the store.
class IHalvexPanePreferences : public CBaseCore {
public:
    ~IHalvexPanePreferences() override = default;

    virtual bool isUserHidden(const QString& inPaneName) = 0;
    virtual void setUserHidden(const QString& inPaneName, bool inHidden) = 0;
    virtual void setExpanded(const QString& inPaneName, const QString& inSubPaneName, bool inExpanded) = 0;
    // False, with outExpanded left as it was, when nothing is stored for the sub-pane.
    virtual bool getExpanded(const QString& inPaneName, const QString& inSubPaneName, bool& outExpanded) = 0;
};
