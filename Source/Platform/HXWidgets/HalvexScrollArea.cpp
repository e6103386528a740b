/*
 * Sets up a scroll area that fits its content to the viewport and takes its window colour from the
 * theme once, at construction.
 */
#include "HalvexScrollArea.h"

#include "HalvexStyleTheme.h"

HalvexScrollArea::HalvexScrollArea(QWidget* inParent) : QScrollArea(inParent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette p = palette();
    p.setColor(QPalette::Window, HalvexStyleTheme::instance()->color(kHalvexColorWindow));
    setPalette(p);
    viewport()->setAutoFillBackground(false);
}
