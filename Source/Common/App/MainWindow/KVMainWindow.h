#pragma once

#include "HXWidgets/HalvexMainWindow.h"

#include <QPoint>
#include <QSize>

class HalvexBackgroundProgressWidget;
class HalvexButton;
class HalvexLabel;
class HalvexMenuBar;
class HalvexTabbedWidget;
class KVMenuView;
class QCloseEvent;

// Kavora's main window: the tab views, the bottom bar (Preferences, job progress, Quit) and
// the menus. Selecting the Develop or Cull tab, or activating the window on one of them, asks
// Lightroom to show the matching module. GUI thread only.
class KVMainWindow : public HalvexMainWindow {
    Q_OBJECT
public:
    KVMainWindow();
    ~KVMainWindow() override;

    // Tab preferences, the views' initialize, then the menus. 0 or the first failing status;
    // on 0 every view is disabled until the link has connected.
    int initialize();
    // Applies the stored position, size and state (first start: centred, 400 wide).
    void restoreWindowState();

    // Enables or disables every tab page that is a view, in tab key order.
    void setViewsEnabled(bool inEnabled);

    // The line above the bottom bar that says how the link to Lightroom stands (waiting for an
    // answer, lost, not connected); empty hides it.
    void setLinkStatus(const QString& inText);
    QString linkStatus() const;
    HalvexLabel* linkStatusLabel() const;

    HalvexTabbedWidget* tabbedWidget() const;
    HalvexBackgroundProgressWidget* progressWidget() const { return mProgressWidget; }
    HalvexButton* preferencesButton() const;
    HalvexButton* quitButton() const;
    HalvexMenuBar* halvexMenuBar() const { return mMenuBar; }
    KVMenuView* menuView() const { return mMenuView; }

    // The first-start geometry on a screen with the given available area: outState is the
    // window state value stored (0 normal, 2 maximised).
    static void firstStartGeometry(const QRect& inAvailable, QPoint& outPosition, QSize& outSize, uint& outState);

    // While set, activating the window does not switch Lightroom's module (a Sync Selected
    // batch was confirmed). Never cleared.
    bool mActivationFlag = false;

public slots:
    void onTabSelected(const QString& inKey);

signals:
    // The window was activated (the user came back to it).
    void activated();

protected:
    bool event(QEvent* inEvent) override;
    void closeEvent(QCloseEvent* inEvent) override;

private:
    void switchModuleForTab(const QString& inKey);

    struct Form;
    Form* mForm;                                         // owned
    HalvexBackgroundProgressWidget* mProgressWidget;     // in the bottom bar
    HalvexMenuBar* mMenuBar = nullptr;                   // made by initialize
    KVMenuView* mMenuView = nullptr;                     // made by initialize; a child
};
