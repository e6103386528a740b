#pragma once

#include <QProxyStyle>

// The kit's style: Fusion underneath, with the theme's palette as its standard palette and the
// kit's own check boxes, arrows and focus handling. HalvexStyleTheme::apply adds the style
// sheet on top; installing the style alone installs the sheet too.
class HalvexStyle : public QProxyStyle {
    Q_OBJECT
public:
    HalvexStyle();

    QPalette standardPalette() const override;
    void polish(QWidget* inWidget) override;
    void polish(QPalette& ioPalette) override;
    // Installs the theme's style sheet on an application that has none, so that
    // QApplication::setStyle(new HalvexStyle) alone gives the whole look.
    void polish(QApplication* inApp) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement inElement, const QStyleOption* inOption, QPainter* inPainter,
                       const QWidget* inWidget = nullptr) const override;
    int pixelMetric(PixelMetric inMetric, const QStyleOption* inOption = nullptr,
                    const QWidget* inWidget = nullptr) const override;
    int styleHint(StyleHint inHint, const QStyleOption* inOption = nullptr, const QWidget* inWidget = nullptr,
                  QStyleHintReturn* outReturn = nullptr) const override;

    // Chevron in the given direction (Qt::ArrowType) centred in inRect; shared by the kit's
    // own widgets so every arrow looks the same.
    static void drawChevron(QPainter* inPainter, const QRectF& inRect, Qt::ArrowType inDirection, const QColor& inColor,
                            qreal inSize = 8.0);
};
