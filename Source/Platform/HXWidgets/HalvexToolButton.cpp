/*
 * Builds all the looks of a tool button's icon from one source image. setIconOnOffPixmap makes a
 * pixmap for each pairing of icon mode and on/off state, recolouring those whose bit is set in the
 * tint flags, and installs them as a single QIcon.
 */
#include "HalvexToolButton.h"

#include "HalvexStyleTheme.h"

#include <QIcon>
#include <QPainter>

HalvexToolButton::HalvexToolButton(QWidget* inParent) : QToolButton(inParent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy = sizePolicy();
    // A hidden button keeps its place in the layout, so its neighbours do not shift.
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
}

QImage HalvexToolButton::tinted(const QImage& inImage, const QColor& inColor)
{
    QImage out = inImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    // SourceIn replaces the colour but scales it by the image's alpha, so the shape and soft edges
    // stay: under an opaque tint, a pixel with alpha 128 keeps alpha 128.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), inColor);
    painter.end();
    out.setDevicePixelRatio(inImage.devicePixelRatio());
    return out;
}

void HalvexToolButton::setIconOnOffPixmap(const QImage& inImage, int inTintFlags)
{
    if (inImage.isNull()) {
        setIcon(QIcon());
        return;
    }
    const HalvexStyleTheme* theme = HalvexStyleTheme::instance();
    struct Form { QIcon::Mode mode; QIcon::State state; int flag; QColor color; };
    // Colours are read from the theme now, so an icon must be set again to follow a later accent
    // change.
    const Form forms[] = {
        {QIcon::Normal, QIcon::Off, kHalvexTintOffNormal, theme->color(kHalvexColorText)},
        {QIcon::Active, QIcon::Off, kHalvexTintOffActive, Qt::white},
        {QIcon::Selected, QIcon::Off, kHalvexTintOffSelected, Qt::white},
        {QIcon::Disabled, QIcon::Off, kHalvexTintOffDisabled, theme->color(kHalvexColorTextDisabled)},
        {QIcon::Normal, QIcon::On, kHalvexTintOnNormal, theme->accentColor()},
        {QIcon::Active, QIcon::On, kHalvexTintOnActive, theme->color(kHalvexColorAccentHover)},
        {QIcon::Selected, QIcon::On, kHalvexTintOnSelected, theme->color(kHalvexColorAccentHover)},
        {QIcon::Disabled, QIcon::On, kHalvexTintOnDisabled, theme->color(kHalvexColorTextDisabled)},
    };
    QIcon icon;
    for (const Form& form : forms) {
        QImage image = inImage;
        if (inTintFlags & form.flag) {
            image = tinted(inImage, form.color);
        } else if (form.mode == QIcon::Disabled) {
            image = inImage.convertToFormat(QImage::Format_ARGB32);
            QPainter painter(&image);
            // An untinted disabled form keeps its colours and is faded: DestinationIn scales alpha
            // by 90/255, so an opaque pixel drops to alpha 90.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(image.rect(), QColor(0, 0, 0, 90));
        }
        icon.addPixmap(QPixmap::fromImage(image), form.mode, form.state);
    }
    setIcon(icon);
}

void HalvexToolButton::setButtonStyle(int inStyle)
{
    if (mButtonStyle == inStyle)
        return;
    mButtonStyle = inStyle;
    HalvexStyleTheme::repolish(this);
}
