#include "KVReplyWait.h"

#include "HXCore/HXLog.h"

#include <QCoreApplication>
#include <QEvent>

KVReplyWait::KVReplyWait(const QString& inWaitedFor) : mWaitedFor(inWaitedFor)
{
    QCoreApplication::instance()->installEventFilter(this);
}

KVReplyWait::~KVReplyWait()
{
    // Input that reached the application during the last slice is dropped too.
    processEvents();
    QCoreApplication::instance()->removeEventFilter(this);
    if (mKeys > 0 || mClicks > 0)
        HXLog(HXLogLevel::Info, QStringLiteral("Ignored %1 key press(es) and %2 click(s) made while waiting for %3")
                                    .arg(mKeys)
                                    .arg(mClicks)
                                    .arg(mWaitedFor));
}

void KVReplyWait::processEvents()
{
    // Socket notifiers stay off: the local server's requests wait, as they did while the GUI
    // thread was blocked in the read.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
}

bool KVReplyWait::eventFilter(QObject* inWatched, QEvent* inEvent)
{
    switch (inEvent->type()) {
    case QEvent::KeyPress:
    case QEvent::Shortcut:
        ++mKeys;
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        ++mClicks;
        return true;
    // Swallowed but not counted, so a double-click (press, release, double-click, release) adds
    // one to mClicks, not several.
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
        return true;
    default:
        return QObject::eventFilter(inWatched, inEvent);
    }
}
