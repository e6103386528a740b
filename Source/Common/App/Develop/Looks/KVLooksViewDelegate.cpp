/*
 * Paints a tile in layers: pane background, cropped picture, name band, then outline. Picture and
 * band are drawn under a rounded clip, which is lifted for the outline. A tile without a usable
 * image stops after the background, so its name is not drawn either.
 */
#include "KVLooksViewDelegate.h"

#include "HXWidgets/HalvexStyleTheme.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kInset = 4;
constexpr qreal kCornerRadius = 6.0;
constexpr int kTextMargin = 4;

} // namespace

KVLooksViewDelegate::KVLooksViewDelegate(QObject* inParent) : HalvexStyledItemDelegate(inParent) {}

// Crops the longer side equally at both ends: 600 x 400 gives a 400 x 400 square at x = 100, and
// 400 x 600 the same square at y = 100. A square image takes the second branch with offset 0.
QRect KVLooksViewDelegate::centredSquare(const QSize& inSize)
{
    if (inSize.width() > inSize.height())
        return QRect((inSize.width() - inSize.height()) / 2, 0, inSize.height(), inSize.height());
    return QRect(0, (inSize.height() - inSize.width()) / 2, inSize.width(), inSize.width());
}

void KVLooksViewDelegate::paint(QPainter* inPainter, const QStyleOptionViewItem& inOption,
                                const QModelIndex& inIndex) const
{
    // Filled before the early returns, so that cells past the last look, which have no decoration,
    // still show the pane colour.
    inPainter->fillRect(inOption.rect, HalvexStyleTheme::instance()->paneBackgroundColor());
    if (!inIndex.isValid())
        return;
    const QVariant decoration = inIndex.data(Qt::DecorationRole);
    const QImage image = decoration.canConvert<QImage>() ? decoration.value<QImage>() : QImage();
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull())
        return;

    const QRect inner = inOption.rect.adjusted(kInset, kInset, -kInset, -kInset);
    const bool hovered = inOption.state & QStyle::State_MouseOver;
    const bool selected = inOption.state & QStyle::State_Selected;

    inPainter->save();
    inPainter->setRenderHint(QPainter::Antialiasing);
    inPainter->setRenderHint(QPainter::SmoothPixmapTransform);
    inPainter->setBrush(Qt::transparent);
    QPainterPath clip;
    clip.addRoundedRect(inner, kCornerRadius, kCornerRadius, Qt::AbsoluteSize);
    inPainter->setClipPath(clip);
    // The pixmap's own pixels, not its device-independent size, choose the square.
    inPainter->drawPixmap(inner, pixmap, centredSquare(pixmap.size()));

    const QString text = inIndex.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        // The band reaches from a margin above the text to the tile's foot, so the name sits
        // on it whole.
        const QFontMetrics metrics(inOption.font);
        const int lineHeight = metrics.ascent() + metrics.leading() + metrics.descent();
        // kInset is added because the band is measured from the cell's foot, while the clip ends
        // kInset higher. In a 100 pixel cell with a line height of 14 the band is 26 high and
        // covers y 74 to 99; the clip keeps 74 to 95, which is the line plus both margins.
        const int band = lineHeight + 2 * kTextMargin + kInset;
        inPainter->fillRect(QRect(inOption.rect.left(), inOption.rect.bottom() - band + 1, inOption.rect.width(), band),
                            QColor(0, 0, 0, 128));
        inPainter->setFont(inOption.font);
        inPainter->setPen(Qt::white);
        // drawText takes the baseline, so descent, leading and margin are subtracted from the
        // inner foot.
        inPainter->drawText(QPoint(inner.left() + kTextMargin, inner.bottom() - metrics.descent() - metrics.leading() - kTextMargin),
                            metrics.elidedText(text, Qt::ElideMiddle, inner.width() - 2 * kTextMargin));
    }
    // The 2 pixel pen is centred on the edge of the clip path; with the clip still on, the outer
    // half of the outline would be cut away.
    inPainter->setClipping(false);
    if (hovered || selected) {
        // Selection wins over hover: a tile that is both gets the opaque outline.
        inPainter->setPen(QPen(QColor(255, 255, 255, selected ? 255 : 128), 2));
        inPainter->setBrush(Qt::NoBrush);
        inPainter->drawRoundedRect(inner, kCornerRadius, kCornerRadius, Qt::AbsoluteSize);
    }
    inPainter->restore();
}
