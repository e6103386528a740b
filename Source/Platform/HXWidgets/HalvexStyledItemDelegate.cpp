/*
 * Paints item view cells in two layers: fillBackground lays down the pane colour and the selection
 * or hover tint, then the widget's style draws the item over it with those states cleared, so the
 * highlight is not applied twice.
 */
#include "HalvexStyledItemDelegate.h"

#include "HalvexStyleTheme.h"

#include <QApplication>
#include <QPainter>

HalvexStyledItemDelegate::HalvexStyledItemDelegate(QObject* inParent) : QStyledItemDelegate(inParent) {}

void HalvexStyledItemDelegate::fillBackground(QPainter* inPainter, const QStyleOptionViewItem& inOption)
{
    const HalvexStyleTheme* theme = HalvexStyleTheme::instance();
    inPainter->fillRect(inOption.rect, theme->paneBackgroundColor());
    // A cell that is both selected and hovered takes the selection colour alone.
    if (inOption.state & QStyle::State_Selected)
        inPainter->fillRect(inOption.rect, theme->color(kHalvexColorSelection));
    else if (inOption.state & QStyle::State_MouseOver)
        inPainter->fillRect(inOption.rect, QColor(255, 255, 255, 14));
}

void HalvexStyledItemDelegate::paint(QPainter* inPainter, const QStyleOptionViewItem& inOption,
                                     const QModelIndex& inIndex) const
{
    fillBackground(inPainter, inOption);
    QStyleOptionViewItem option = inOption;
    initStyleOption(&option, inIndex);
    // The background is painted; the base draws icon, text and focus only.
    option.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    // initStyleOption may take a brush from the model, which the style would paint over the fill
    // above.
    option.backgroundBrush = Qt::NoBrush;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, inPainter, widget);
}
