#pragma once

#include <QMutex>
#include <QMutexLocker>

#include <utility>

// The scripted responder of a modal widget (message box, dialog, file dialog): tests set one so
// that nothing waits for a user, and the widget asks for it each time it would show itself.
// Widgets are a GUI-thread affair, but a fixture may swap the responder from another thread;
// the lock keeps the swap whole. An empty responder means the real widget is shown.
template <class Responder>
class HalvexResponderSlot {
public:
    void set(Responder inResponder)
    {
        QMutexLocker lock(&mMutex);
        mResponder = std::move(inResponder);
    }

    Responder get() const
    {
        QMutexLocker lock(&mMutex);
        return mResponder;
    }

private:
    mutable QMutex mMutex;
    Responder mResponder;
};
