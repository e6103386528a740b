#pragma once

#include <QEvent>

// Asks the application to close its windows and quit once the event loop reaches the event.
// The application object handles the type (kEventType); posting is safe from any thread.
class HXQuitEvent : public QEvent {
public:
    // Registered with Qt when the program loads.
    static const QEvent::Type kEventType;

    HXQuitEvent() : QEvent(kEventType) {}

    // Posts a quit event to the application object; no effect without one.
    static void post();
};
