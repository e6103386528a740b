#include "HalvexFlaggedButton.h"

#include "HXWidgetsLoadImage.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

namespace {

struct FlagState {
    const char* resource;
    const char* toolTip;
};

const FlagState kStates[] = {
    {":/Kavora/flag-unflagged.png", "Unflagged"},
    {":/Kavora/flag-reject.png", "Rejected"},
    {":/Kavora/flag-flagged.png", "Flagged"},
};

// A 12 x 14 flag drawn at 2x: an outline when unflagged, filled when flagged, filled with a
// cross cut out when rejected. White, since the button tints it.
QImage drawnFlag(int inState)
{
    QImage image(24, 28, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(5, 3), QPointF(5, 26));
    QPainterPath flag;
    flag.moveTo(5, 3);
    flag.lineTo(21, 3);
    flag.lineTo(17, 9.5);
    flag.lineTo(21, 16);
    flag.lineTo(5, 16);
    flag.closeSubpath();
    if (inState == HalvexFlaggedButton::kUnflagged) {
        p.setBrush(Qt::NoBrush);
        p.drawPath(flag);
    } else {
        p.fillPath(flag, Qt::white);
        if (inState == HalvexFlaggedButton::kRejected) {
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setPen(QPen(Qt::transparent, 2.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8.5, 5.5), QPointF(14.5, 13.5));
            p.drawLine(QPointF(14.5, 5.5), QPointF(8.5, 13.5));
        }
    }
    p.end();
    image.setDevicePixelRatio(2.0);
    return image;
}

} // namespace

HalvexFlaggedButton::HalvexFlaggedButton(QWidget* inParent) : HalvexToolButton(inParent)
{
    setIconSize(QSize(12, 14));
    setMinimumSize(22, 22);
    connect(this, &QToolButton::clicked, this, &HalvexFlaggedButton::onClicked);
    updateIcon();
}

HalvexFlaggedButton::~HalvexFlaggedButton() = default;

void HalvexFlaggedButton::updateIcon()
{
    const int state = (mCheckState >= kUnflagged && mCheckState <= kFlagged) ? mCheckState : kUnflagged;
    const QString resource = QString::fromLatin1(kStates[state].resource);
    QImage image;
    if (QFile::exists(resource))
        image = HXWidgetsLoadImage(resource);
    if (image.isNull())
        image = drawnFlag(state);
    setToolTip(QString::fromLatin1(kStates[state].toolTip));
    setIconOnOffPixmap(image, kHalvexTintAll);
}

void HalvexFlaggedButton::onClicked()
{
    mCheckState = (mCheckState + 1) % 3;
    if (mCheckState < 0)
        mCheckState = kUnflagged;
    updateIcon();
    emit checkStateChanged(mCheckState);
}
