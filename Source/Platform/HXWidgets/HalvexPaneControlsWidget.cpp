/*
 * Holds a pane's state as plain values and announces changes by signal; showing or hiding anything
 * is left to the listener. Setters return early when the value is unchanged, so a listener that
 * passes the same value back starts no loop. The overflow menu acts on the titled sections found
 * when it is filled.
 */
#include "HalvexPaneControlsWidget.h"

#include "HalvexPane.h"
#include "HalvexSubPane.h"

#include <QMenu>
#include <QPointer>

HalvexPaneControlsWidget::HalvexPaneControlsWidget(QWidget* inParent) : QWidget(inParent) {}

HalvexPaneControlsWidget::~HalvexPaneControlsWidget() = default;

void HalvexPaneControlsWidget::setHeaderName(const QString& inName)
{
    if (mHeaderName == inName)
        return;
    mHeaderName = inName;
    emit headerNameChanged(mHeaderName);
}

void HalvexPaneControlsWidget::setExpanded(bool inExpanded)
{
    if (mExpanded == inExpanded)
        return;
    // Stored before the signal, because listeners read it back through isExpanded(), as the stack
    // does when it lays out its panes.
    mExpanded = inExpanded;
    emit expandedChanged(mExpanded);
}

void HalvexPaneControlsWidget::setOverflowMenuVisible(bool inVisible)
{
    if (mOverflowMenuVisible == inVisible)
        return;
    mOverflowMenuVisible = inVisible;
    emit headerDecorationChanged();
}

void HalvexPaneControlsWidget::setOnOffVisible(bool inVisible)
{
    if (mOnOffVisible == inVisible)
        return;
    mOnOffVisible = inVisible;
    emit headerDecorationChanged();
}

void HalvexPaneControlsWidget::setOn(bool inOn)
{
    if (mOn == inOn)
        return;
    mOn = inOn;
    emit onOffChanged(mOn);
}

HalvexPane* HalvexPaneControlsWidget::pane() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* p = qobject_cast<HalvexPane*>(w))
            return p;
    }
    return nullptr;
}

void HalvexPaneControlsWidget::populateOverflowMenu(QMenu* inMenu)
{
    if (!inMenu)
        return;
    // The actions run later, when a section may already be gone, so they hold guarded pointers and
    // skip the dead ones. The search is recursive and includes nested sections.
    QList<QPointer<HalvexSubPane>> sections;
    for (HalvexSubPane* sub : findChildren<HalvexSubPane*>()) {
        if (!sub->headerTitle().isEmpty())
            sections.append(sub);
    }
    if (sections.isEmpty())
        return;
    // Passing this as the context drops the connection if the body is destroyed first.
    inMenu->addAction(tr("Expand All Sections"), this, [sections] {
        for (const QPointer<HalvexSubPane>& sub : sections)
            if (sub)
                sub->setExpanded(true);
    });
    inMenu->addAction(tr("Collapse All Sections"), this, [sections] {
        for (const QPointer<HalvexSubPane>& sub : sections)
            if (sub)
                sub->setExpanded(false);
    });
}

QWidget* HalvexPaneControlsWidget::createHeader()
{
    // Null makes the pane insert no extra header widget.
    return nullptr;
}
