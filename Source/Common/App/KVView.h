#pragma once

#include <QWidget>

class HalvexPane;
class HalvexPaneControlsWidget;
class HalvexPanes;

// Base of the main window's tab views. Views are built without arguments before the feature
// controllers exist; the main window calls initialize once per view after they do, and
// recognises a tab's page as a view by qobject_cast<KVView*>.
class KVView : public QWidget {
    Q_OBJECT
public:
    explicit KVView(QWidget* inParent = nullptr);
    ~KVView() override;

    // Wires the view to the feature controllers; a non-zero status stops start-up.
    virtual int initialize() = 0;
    // Lets Lightroom follow this view; nothing by default.
    virtual int activateModule();

protected:
    // Adds inBody to the tab's stack in a pane that stays where it is (neither selectable nor
    // movable), with or without its overflow menu, expanded under inHeaderName.
    static HalvexPane* addFixedPane(HalvexPanes* ioPanes, HalvexPaneControlsWidget* inBody,
                                    const QString& inHeaderName, bool inOverflowMenu);
};
