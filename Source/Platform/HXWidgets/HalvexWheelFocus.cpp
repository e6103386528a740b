#include "HalvexWheelFocus.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

// One filter for every guarded control.
class WheelFilter : public QObject {
public:
    bool eventFilter(QObject* inWatched, QEvent* inEvent) override
    {
        if (inEvent->type() != QEvent::Wheel)
            return false;
        const auto* control = qobject_cast<QWidget*>(inWatched);
        if (!control || control->hasFocus())
            return false;
        // Taken from the control but left unaccepted: the application hands a window-system
        // wheel event on to the parent, up to the scroll area that moves.
        inEvent->ignore();
        return true;
    }
};

WheelFilter& filter()
{
    static WheelFilter* sFilter = new WheelFilter;
    return *sFilter;
}

} // namespace

void HalvexWheelFocus::guard(QWidget* inControl)
{
    if (!inControl)
        return;
    // Qt gives combo boxes and spin boxes focus on the wheel itself (WheelFocus), which would
    // let the first notch both focus and step them.
    inControl->setFocusPolicy(Qt::StrongFocus);
    inControl->installEventFilter(&filter());
}
