#pragma once

class QAction;
class QMenu;

// Told just before a keyboard shortcut of a registered menu's action is dispatched, so the
// menu can bring its entries' enabled and checked state up to date first, as it does when it
// opens. GUI thread only.
class IHXShortcutManagerListener {
public:
    virtual ~IHXShortcutManagerListener() = default;
    virtual void aboutToTriggerShortcut(QMenu* inMenu, QAction* inAction) = 0;
};
