#pragma once

// The mouse wheel as the window system delivers it: a spontaneous event, which the application
// hands from the widget under the pointer up to its parents until one of them takes it (a
// QCoreApplication::sendEvent stays with its receiver). Test programs that include this link
// Qt6::Test.

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace KVTest {

// inNotches > 0 turns the wheel away from the user (up the page), < 0 towards the user (down).
inline void turnWheel(QWidget* inTarget, int inNotches)
{
    const QPointF pos = QRectF(inTarget->rect()).center();
    QWheelEvent event(pos, QPointF(inTarget->mapToGlobal(pos.toPoint())), QPoint(), QPoint(0, 120 * inNotches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(inTarget, &event);
}

} // namespace KVTest
