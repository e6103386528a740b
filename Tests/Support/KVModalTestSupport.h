#pragma once

// Modal dialogs in tests: the code under test opens one with exec(); a timer finds it once it
// is up and rejects it, so the call returns.

#include "Support/KVTestSupport.h"

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace KVTest {

// Runs inOpen, which opens a Dialog modally, and rejects the dialog as soon as it is up. Whether
// it came up, and over which parent.
template <class Dialog>
bool runAndRejectModal(const std::function<void()>& inOpen, QWidget** outParent = nullptr)
{
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            seen = true;
            if (outParent)
                *outParent = dialog->parentWidget();
            dialog->reject();
        }
    });
    poll.start(10);
    Watchdog watchdog("modal dialog");
    inOpen();
    return seen;
}

} // namespace KVTest
