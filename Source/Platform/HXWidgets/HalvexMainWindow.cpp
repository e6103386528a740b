/*
 * Runs a menu's aboutToShow handlers before one of its shortcuts acts, and keeps the window within
 * the available area of a screen. A key press goes from event through handleShortcutOverride and
 * matchingAction to aboutToTriggerShortcut, and then on to Qt as usual. Screen changes lead to
 * keepOnScreen, which shares its arithmetic with fitToScreen. The windows also share the list
 * gMainWindows, from which activeWindow picks a parent when no window is active; it has no lock
 * and belongs to the GUI thread.
 */
#include "HalvexMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

// In creation order; destroyed windows are dropped when the list is read.
QList<QPointer<HalvexMainWindow>> gMainWindows;

// The action of inMenu (or a submenu) with a shortcut that matches the key; the menu that
// holds it goes to outMenu.
QAction* matchingAction(QMenu* inMenu, const QKeySequence& inKey, QMenu*& outMenu)
{
    for (QAction* action : inMenu->actions()) {
        if (QMenu* sub = action->menu()) {
            // An action that opens a submenu is not compared itself; only the entries below it
            // are, and the first match in menu order wins.
            if (QAction* found = matchingAction(sub, inKey, outMenu))
                return found;
            continue;
        }
        for (const QKeySequence& shortcut : action->shortcuts()) {
            // The enabled state is left out on purpose of the match: a disabled action has to be
            // found too, since the validation that follows may enable it.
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
    // Entries of destroyed windows turn null and stay until the next window is built, so readers
    // of the list still have to skip nulls.
    gMainWindows.removeIf([](const QPointer<HalvexMainWindow>& inWindow) { return inWindow.isNull(); });
    gMainWindows.append(this);
    // Covers the screens present now; screenAdded brings in the later ones.
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, &HalvexMainWindow::watchScreen);
    // The screen is still listed while it goes: the fit waits for the event loop.
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { QTimer::singleShot(0, this, &HalvexMainWindow::keepOnScreen); });
}

void HalvexMainWindow::watchScreen(QScreen* inScreen)
{
    connect(inScreen, &QScreen::availableGeometryChanged, this, &HalvexMainWindow::keepOnScreen);
}

QRect HalvexMainWindow::fitToArea(const QRect& inGeometry, const QRect& inAvailable, const QSize& inMinimum)
{
    if (inAvailable.isEmpty())
        return inGeometry;
    const int width = std::min(std::max(inGeometry.width(), inMinimum.width()), inAvailable.width());
    const int height = std::min(std::max(inGeometry.height(), inMinimum.height()), inAvailable.height());
    // The size is already cut to the area, so the upper bound is not below the lower one, as
    // std::clamp requires. In an area from 0 with width 1920, a window 800 wide at x = 1800 moves
    // to 1120. The bound uses left() + width() because QRect::right() is one less than that sum.
    const int x = std::clamp(inGeometry.x(), inAvailable.left(), inAvailable.left() + inAvailable.width() - width);
    const int y = std::clamp(inGeometry.y(), inAvailable.top(), inAvailable.top() + inAvailable.height() - height);
    return QRect(x, y, width, height);
}

QRect HalvexMainWindow::availableAreaAt(const QPoint& inPoint)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return QRect();
    QScreen* screen = primary->virtualSiblingAt(inPoint);
    return (screen ? screen : primary)->availableGeometry();
}

QRect HalvexMainWindow::fitToScreen(const QRect& inGeometry) const
{
    return fitToArea(inGeometry, availableAreaAt(inGeometry.topLeft()), minimumSize());
}

void HalvexMainWindow::keepOnScreen()
{
    if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QRect fitted = fitToScreen(geometry());
    if (fitted != geometry())
        setGeometry(fitted);
}

HalvexMainWindow::~HalvexMainWindow() = default;

void HalvexMainWindow::registerAboutToTriggerShortcut(QMenu* inMenu)
{
    if (!inMenu)
        return;
    for (const QPointer<QMenu>& menu : mShortcutMenus) {
        // A menu is listed once however often it is registered, so a single unregister call
        // removes it.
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
            // For an action in a submenu, the registered menu is validated first and then the menu
            // that holds the action.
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
    // The result of handleShortcutOverride is not used and the event is not accepted for it: an
    // accepted override would make Qt deliver a plain key press instead of running the shortcut.
    return QMainWindow::event(inEvent);
}
