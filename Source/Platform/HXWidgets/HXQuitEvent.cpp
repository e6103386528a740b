/*
 * Registers the event type at static initialisation; Qt deletes posted events after delivery.
 */
#include "HXQuitEvent.h"

#include <QCoreApplication>

const QEvent::Type HXQuitEvent::kEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

void HXQuitEvent::post()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QCoreApplication::postEvent(app, new HXQuitEvent);
}
