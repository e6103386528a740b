#include "HalvexTabWidget.h"

#include "HalvexFont.h"

#include <QLayout>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

HalvexTabWidget::HalvexTabWidget(QWidget* inParent) : QTabWidget(inParent)
{
    setDocumentMode(false);
    tabBar()->setFont(HalvexFont::titleFont());
    tabBar()->setDrawBase(false);
    connect(this, &QTabWidget::currentChanged, this, [this] { updatePagePolicies(); });
}

void HalvexTabWidget::setAdjustSizeToCurrentIndex(bool inAdjust)
{
    mAdjust = inAdjust;
    updatePagePolicies();
}

void HalvexTabWidget::tabInserted(int inIndex)
{
    QTabWidget::tabInserted(inIndex);
    updatePagePolicies();
}

// The page stack sizes itself to the largest page; an Ignored policy takes a page out of
// that measure, so only the current page counts.
void HalvexTabWidget::updatePagePolicies()
{
    if (!mAdjust)
        return;
    for (int i = 0; i < count(); ++i) {
        QWidget* page = widget(i);
        const QSizePolicy::Policy policy = i == currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        page->setSizePolicy(policy, policy);
        page->updateGeometry();
    }
    updateGeometry();
    if (QWidget* top = window(); top && top != this && top->layout())
        top->layout()->activate();
}

// QTabWidget measures every page; with the adjustment on only the current one counts. The
// arithmetic follows QTabWidget's own for tabs above or below the pages.
QSize HalvexTabWidget::sizeForPage(const QSize& inPage, const QSize& inBar) const
{
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    option.state = QStyle::State_None;
    const QSize contents(qMax(inPage.width(), inBar.width()), inPage.height() + inBar.height());
    return style()->sizeFromContents(QStyle::CT_TabWidget, &option, contents, this);
}

QSize HalvexTabWidget::sizeHint() const
{
    const bool horizontal = tabPosition() == North || tabPosition() == South;
    if (!mAdjust || !currentWidget() || !horizontal)
        return QTabWidget::sizeHint();
    return sizeForPage(currentWidget()->sizeHint().expandedTo(currentWidget()->minimumSizeHint()), tabBar()->sizeHint());
}

QSize HalvexTabWidget::minimumSizeHint() const
{
    const bool horizontal = tabPosition() == North || tabPosition() == South;
    if (!mAdjust || !currentWidget() || !horizontal)
        return QTabWidget::minimumSizeHint();
    return sizeForPage(currentWidget()->minimumSizeHint(), tabBar()->minimumSizeHint());
}
