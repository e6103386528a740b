#pragma once

#include "IHXShortcutManagerListener.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

class QKeyEvent;
class QScreen;

// Base of the program's main window. Menus registered with registerAboutToTriggerShortcut are
// validated before their shortcuts act: when a key press matches the shortcut of one of the
// menu's actions, the menu's aboutToShow is emitted first (the same validation as opening the
// menu), so a shortcut never acts on a state the menu has not checked, and an entry that has
// become possible since the menu was last opened works from the keyboard too.
class HalvexMainWindow : public QMainWindow, public IHXShortcutManagerListener {
    Q_OBJECT
public:
    explicit HalvexMainWindow(QWidget* inParent = nullptr, Qt::WindowFlags inFlags = Qt::WindowFlags());
    ~HalvexMainWindow() override;

    // Borrowed; a destroyed menu drops out by itself. Submenus are included.
    void registerAboutToTriggerShortcut(QMenu* inMenu);
    void unregisterAboutToTriggerShortcut(QMenu* inMenu);

    // The parent for dialogs that have none given: the application's active window, else the
    // most recently created main window that still exists, else null.
    static QWidget* activeWindow();

    // Emits the menu's aboutToShow.
    void aboutToTriggerShortcut(QMenu* inMenu, QAction* inAction) override;

    // A window geometry (the client area) fitted into a screen's available area: the size at
    // least inMinimum and at most the area (the area wins where both cannot hold), the rectangle
    // moved inside the area. A saved geometry is fitted before it is restored, so that no
    // hand-edited or stale value makes a window larger than the screen or puts it out of reach.
    static QRect fitToArea(const QRect& inGeometry, const QRect& inAvailable, const QSize& inMinimum);
    // The available area of the screen that holds inPoint, else of the primary screen; empty
    // without a screen.
    static QRect availableAreaAt(const QPoint& inPoint);
    // inGeometry fitted into the available area of the screen that holds its top-left corner
    // (the primary screen's when none does), with the window's minimum size.
    QRect fitToScreen(const QRect& inGeometry) const;

protected:
    bool event(QEvent* inEvent) override;

private:
    bool handleShortcutOverride(QKeyEvent* inEvent);
    // A screen changed its available area or went away: a visible window in its normal state
    // that no longer fits is fitted again, on the same path as a restored geometry.
    void keepOnScreen();
    void watchScreen(QScreen* inScreen);

    QList<QPointer<QMenu>> mShortcutMenus;
};
