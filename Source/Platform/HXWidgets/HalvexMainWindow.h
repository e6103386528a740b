#pragma once

#include "IHXShortcutManagerListener.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

class QKeyEvent;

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

protected:
    bool event(QEvent* inEvent) override;

private:
    bool handleShortcutOverride(QKeyEvent* inEvent);

    QList<QPointer<QMenu>> mShortcutMenus;
};
