#pragma once

#include "HXWidgets/HalvexStyledItemDelegate.h"

// Paints one tile of the looks view (and of the faces view): the centred square of the
// decoration image in a rounded rectangle, the display text on a dark band at its foot, and a
// white outline when hovered (half opaque) or selected. Reads only the decoration role (an
// image) and the display role, so any model offering both can use it.
class KVLooksViewDelegate : public HalvexStyledItemDelegate {
    Q_OBJECT
public:
    explicit KVLooksViewDelegate(QObject* inParent = nullptr);

    void paint(QPainter* inPainter, const QStyleOptionViewItem& inOption, const QModelIndex& inIndex) const override;

    // The largest centred square of an image of that size (what a tile shows of it).
    static QRect centredSquare(const QSize& inSize);
};
