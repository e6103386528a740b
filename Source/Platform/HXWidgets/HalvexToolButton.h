#pragma once

#include <QImage>
#include <QToolButton>

// Which icon states setIconOnOffPixmap tints with the theme's icon colours (bits 12 to 19).
// A tinted state keeps the image's alpha and takes one colour: text for normal, white for
// hover and pressed, accent for the on states, the disabled text colour for disabled.
// 0xff000 tints every state; untinted states show the image as it is (disabled: faded).
enum HalvexToolButtonTint : int {
    kHalvexTintOffNormal = 0x01000,
    kHalvexTintOffActive = 0x02000,
    kHalvexTintOffSelected = 0x04000,
    kHalvexTintOffDisabled = 0x08000,
    kHalvexTintOnNormal = 0x10000,
    kHalvexTintOnActive = 0x20000,
    kHalvexTintOnSelected = 0x40000,
    kHalvexTintOnDisabled = 0x80000,
    kHalvexTintAll = 0xff000,
};

// A flat tool button: no frame until hovered, keeps its place in a layout while hidden.
class HalvexToolButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(int halvexButtonStyle READ buttonStyle WRITE setButtonStyle)
public:
    explicit HalvexToolButton(QWidget* inParent = nullptr);

    // Builds the icon's normal, hover, pressed and disabled forms for both check states from
    // one image; inTintFlags picks which of them are tinted (HalvexToolButtonTint).
    void setIconOnOffPixmap(const QImage& inImage, int inTintFlags = kHalvexTintAll);

    void setButtonStyle(int inStyle);
    int buttonStyle() const { return mButtonStyle; }

    // The image in one colour, alpha kept (exposed for the kit's other icon users).
    static QImage tinted(const QImage& inImage, const QColor& inColor);

private:
    int mButtonStyle = 0;
};
