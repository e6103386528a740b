/*
 * Checks the RHI test dialog: its form, the Vulkan rendering widget inside its container, and the
 * ways it can be closed. The second test runs the dialog modally once for each way out, with the
 * closing action queued beforehand, and compares what exec() returns.
 */
#include "Common/App/Sandbox/KVRhiDlg.h"

#include "HXWidgets/HXRhiWidget.h"

#include "Support/KVTestSupport.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

TEST(KVRhiDlgTest, FormHostsTheRenderingWidgetAboveOkAndCancel)
{
    KVRhiDlg dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("KVRhiDlg"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("RHI Test"));
    EXPECT_EQ(dialog.size(), QSize(400, 300));
    auto* container = dialog.findChild<QWidget*>(QStringLiteral("mWidgetContainer"));
    ASSERT_TRUE(container);
    EXPECT_EQ(dialog.rhiWidget()->parentWidget(), container);
    EXPECT_EQ(dialog.rhiWidget()->api(), HXRhiWidget::Api::Vulkan);
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(buttons);
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

// Every way out of the dialog ends its exec; only OK accepts.
TEST(KVRhiDlgTest, OkAcceptsAndCancelEscapeAndCloseReject)
{
    struct Case {
        const char* what;
        std::function<void(KVRhiDlg&)> close;
        int result;
    };
    // Clicks the real button, so the connection from the button box to the dialog is tested as
    // well.
    const auto button = [](KVRhiDlg& inDialog, QDialogButtonBox::StandardButton inWhich) {
        inDialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(inWhich)->click();
    };
    const Case cases[] = {
        {"OK", [&](KVRhiDlg& d) { button(d, QDialogButtonBox::Ok); }, QDialog::Accepted},
        {"Cancel", [&](KVRhiDlg& d) { button(d, QDialogButtonBox::Cancel); }, QDialog::Rejected},
        {"Escape",
         [](KVRhiDlg& d) {
             // The key press goes straight to the dialog, so the test does not depend on which
             // window has the keyboard focus.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&d, &escape);
         },
         QDialog::Rejected},
        {"close button", [](KVRhiDlg& d) { d.close(); }, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVTest::Watchdog watchdog(c.what);
        KVRhiDlg dialog;
        // exec() blocks in its own event loop, so the action has to be queued first and fires
        // about 50 ms later from inside that loop. With the dialog as context object, the timer
        // can't fire once the dialog is gone.
        QTimer::singleShot(50, &dialog, [&] { c.close(dialog); });
        EXPECT_EQ(dialog.exec(), c.result);
        EXPECT_FALSE(dialog.isVisible());
    }
}
