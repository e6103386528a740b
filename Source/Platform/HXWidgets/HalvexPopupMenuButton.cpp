#include "HalvexPopupMenuButton.h"

#include "HalvexButton.h"
#include "HalvexFont.h"
#include "HalvexStyle.h"
#include "HalvexStyleTheme.h"

#include <QAction>
#include <QIcon>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {
const int kChevronWidth = 18;
}

HalvexPopupMenuButton::HalvexPopupMenuButton(QWidget* inParent) : HalvexToolButton(inParent)
{
    setFont(HalvexFont::mainFont());
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAutoRaise(false);
    setButtonStyle(kHalvexButtonStyleField);
    connect(this, &QToolButton::triggered, this, &HalvexPopupMenuButton::onTriggered);
}

namespace {

// The room paintEvent leaves around the text: a margin before it, and the chevron (drawn 4
// pixels from the right edge) after it.
const int kTextMargin = 8;
int textFrameWidth()
{
    return kTextMargin + kChevronWidth + 4;
}

} // namespace

QSize HalvexPopupMenuButton::sizeHint() const
{
    QSize size = HalvexToolButton::sizeHint();
    size.setHeight(qMax(size.height(), 26));
    // The whole current choice, as paintEvent lays it out (the style's hint knows no chevron).
    size.setWidth(qMax(size.width(), fontMetrics().horizontalAdvance(text()) + textFrameWidth() + 4));
    return size;
}

QSize HalvexPopupMenuButton::minimumSizeHint() const
{
    QSize size = HalvexToolButton::minimumSizeHint();
    size.setHeight(qMax(size.height(), 26));
    return size;
}

void HalvexPopupMenuButton::paintEvent(QPaintEvent* inEvent)
{
    Q_UNUSED(inEvent)
    // The panel comes from the style; the text is drawn here, left-aligned and elided, so a
    // column of selectors reads like a column of fields.
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QString text = option.text;
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const QRect textRect = rect().adjusted(kTextMargin, 0, -(textFrameWidth() - kTextMargin), 0);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    const QRectF chevron(width() - kChevronWidth - 4, 0, kChevronWidth, height());
    const QColor color = HalvexStyleTheme::instance()->color(kHalvexColorTextSecondary,
                                                             isEnabled() ? QPalette::Active : QPalette::Disabled);
    HalvexStyle::drawChevron(&painter, chevron, Qt::DownArrow, color, 8);
}

void HalvexPopupMenuButton::onTriggered(QAction* inAction)
{
    if (mSyncTextWithTriggeredAction && inAction && !inAction->isSeparator())
        setText(inAction->text());
}
