#include "HalvexMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

// In creation order; destroyed windows are dropped when the list is read.
QList<QPointer<HalvexMainWindow>> gMainWindows;

// The action of inMenu (or a submenu) with a shortcut that matches the key; the menu that
// holds it goes to outMenu.
QAction* matchingAction(QMenu* inMenu, const QKeySequence& inKey, QMenu*& outMenu)
{
    for (QAction* action : inMenu->actions()) {
        if (QMenu* sub = action->menu()) {
            if (QAction* found = matchingAction(sub, inKey, outMenu))
                return found;
            continue;
        }
        for (const QKeySequence& shortcut : action->shortcuts()) {
            if (shortcut.matches(inKey) == QKeySequence::ExactMatch) {
                outMenu = inMenu;
                return action;
            }
        }
    }
    return nullptr;
}

} // namespace

HalvexMainWindow::HalvexMainWindow(QWidget* inParent, Qt::WindowFlags inFlags) : QMainWindow(inParent, inFlags)
{
    gMainWindows.removeIf([](const QPointer<HalvexMainWindow>& inWindow) { return inWindow.isNull(); });
    gMainWindows.append(this);
}

HalvexMainWindow::~HalvexMainWindow() = default;

void HalvexMainWindow::registerAboutToTriggerShortcut(QMenu* inMenu)
{
    if (!inMenu)
        return;
    for (const QPointer<QMenu>& menu : mShortcutMenus) {
        if (menu == inMenu)
            return;
    }
    mShortcutMenus.append(inMenu);
}

void HalvexMainWindow::unregisterAboutToTriggerShortcut(QMenu* inMenu)
{
    mShortcutMenus.removeIf([inMenu](const QPointer<QMenu>& inEntry) { return !inEntry || inEntry == inMenu; });
}

QWidget* HalvexMainWindow::activeWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (auto it = gMainWindows.crbegin(); it != gMainWindows.crend(); ++it) {
        if (*it)
            return it->data();
    }
    return nullptr;
}

void HalvexMainWindow::aboutToTriggerShortcut(QMenu* inMenu, QAction*)
{
    if (inMenu)
        emit inMenu->aboutToShow();
}

bool HalvexMainWindow::handleShortcutOverride(QKeyEvent* inEvent)
{
    const QKeySequence key(inEvent->keyCombination());
    for (const QPointer<QMenu>& menu : mShortcutMenus) {
        if (!menu)
            continue;
        QMenu* holder = nullptr;
        if (QAction* action = matchingAction(menu, key, holder)) {
            aboutToTriggerShortcut(menu, action);
            if (holder != menu)
                aboutToTriggerShortcut(holder, action);
            return true;
        }
    }
    return false;
}

bool HalvexMainWindow::event(QEvent* inEvent)
{
    // A shortcut override that no focused widget took reaches the window before Qt looks the
    // key up among the shortcuts, so the validation below decides what the shortcut finds.
    if (inEvent->type() == QEvent::ShortcutOverride)
        handleShortcutOverride(static_cast<QKeyEvent*>(inEvent));
    return QMainWindow::event(inEvent);
}
