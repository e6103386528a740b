#pragma once

#include <QStyledItemDelegate>

// Base of the kit's item delegates: paints cells on the pane background with the theme's
// selection and hover colours. Subclasses that paint tiles override paint and may use
// fillBackground.
class HalvexStyledItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit HalvexStyledItemDelegate(QObject* inParent = nullptr);

    void paint(QPainter* inPainter, const QStyleOptionViewItem& inOption, const QModelIndex& inIndex) const override;

    // Fills the cell with the pane background, then a translucent accent when selected, a
    // lighter grey when hovered.
    static void fillBackground(QPainter* inPainter, const QStyleOptionViewItem& inOption);
};
