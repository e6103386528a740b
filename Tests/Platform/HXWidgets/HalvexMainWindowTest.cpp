/*
 * Checks how the main window prepares menus for their shortcuts and which window activeWindow()
 * names. When a key arrives as a ShortcutOverride event, the registered menu holding it emits
 * aboutToShow, so its actions are up to date before Qt decides whether the shortcut may fire.
 */
#include "HXWidgets/HalvexMainWindow.h"
#include "HXWidgets/HalvexMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// Sends the event Qt sends ahead of a shortcut and returns whether the window claimed the key.
// True would mean the key no longer acts as a shortcut.
bool sendOverride(QWidget* inWindow, const QKeySequence& inKey)
{
    const QKeyCombination combo = inKey[0];
    QKeyEvent event(QEvent::ShortcutOverride, combo.key(), combo.keyboardModifiers());
    // Events start out accepted, so without this the result would be true even if the window did
    // nothing.
    event.ignore();
    QCoreApplication::sendEvent(inWindow, &event);
    return event.isAccepted();
}

} // namespace

TEST(HalvexMainWindowTest, RegisteredMenusAreValidatedBeforeTheirShortcutsAct)
{
    HalvexMainWindow window;
    HalvexMenu cull("Cull");
    HalvexMenu groups("Groups");
    QAction* toggle = cull.addAction("Enable Duplicates");
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_3));
    QAction* next = groups.addAction("Next Group");
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    cull.addMenu(&groups);
    HalvexMenu help("Help");
    help.addAction("About")->setShortcut(QKeySequence(Qt::Key_F1));

    int cullValidations = 0, groupValidations = 0, helpValidations = 0;
    QObject::connect(&cull, &QMenu::aboutToShow, [&] { ++cullValidations; toggle->setEnabled(true); });
    QObject::connect(&groups, &QMenu::aboutToShow, [&] { ++groupValidations; });
    QObject::connect(&help, &QMenu::aboutToShow, [&] { ++helpValidations; });
    // Qt does not fire the shortcut of a disabled action, so the handler above must enable it in
    // time.
    toggle->setEnabled(false);
    window.registerAboutToTriggerShortcut(&cull);
    window.registerAboutToTriggerShortcut(&cull);   // once is enough

    EXPECT_FALSE(sendOverride(&window, QKeySequence(Qt::CTRL | Qt::Key_3))) << "the key stays a shortcut";
    EXPECT_EQ(cullValidations, 1);
    EXPECT_TRUE(toggle->isEnabled()) << "the validation ran before Qt looks at the action";
    // Only the outer menu was registered; its submenu is reached through it. The counts go from 1
    // to 2 and from 0 to 1.
    sendOverride(&window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    EXPECT_EQ(cullValidations, 2);
    EXPECT_EQ(groupValidations, 1) << "a submenu's shortcut validates the menu and the submenu";
    sendOverride(&window, QKeySequence(Qt::Key_F1));
    sendOverride(&window, QKeySequence(Qt::CTRL | Qt::Key_9));
    EXPECT_EQ(helpValidations, 0) << "an unregistered menu is left alone";
    EXPECT_EQ(cullValidations, 2);
}

TEST(HalvexMainWindowTest, ActiveWindowFallsBackToTheLatestMainWindow)
{
    if (QApplication::activeWindow())
        GTEST_SKIP() << "a window is active on this platform";
    EXPECT_EQ(HalvexMainWindow::activeWindow(), nullptr);
    auto* first = new HalvexMainWindow;
    auto* second = new HalvexMainWindow;
    // Neither window was shown, so the answer comes from the fallback.
    EXPECT_EQ(HalvexMainWindow::activeWindow(), second);
    delete second;
    EXPECT_EQ(HalvexMainWindow::activeWindow(), first) << "no dangling parent once that window is gone";
    delete first;
    EXPECT_EQ(HalvexMainWindow::activeWindow(), nullptr);
}
