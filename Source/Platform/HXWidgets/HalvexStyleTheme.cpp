/*
 * Holds the colour table of the kit and turns it into a QPalette and an application style sheet.
 * The constructor fills the fixed dark colours, and loadGlobalConfig adds those that follow from
 * the accent. color() is the common way to read the table, while palette() and styleSheet() build
 * a fresh result from it on each call. A changed accent therefore reaches the application's
 * palette and sheet only when they are set again, which apply does together with fonts and style.
 */
#include "HalvexStyleTheme.h"

#include "HalvexFont.h"
#include "HalvexStyle.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QApplication>
#include <QHash>
#include <QStyle>
#include <QWidget>

// The kit's images live in a static library: its resource tree is registered explicitly
// before the style sheet names them.
static void initKitResources()
{
    // The initializer of a local static runs once, however often the function is called.
    // Q_INIT_RESOURCE can't be used inside a namespace, which is why this function stands outside
    // the unnamed one below.
    static const bool done = [] {
        Q_INIT_RESOURCE(HXWidgets);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

QColor accentNamed(const QString& inName)
{
    static const QHash<QString, QColor> accents = {
        {QStringLiteral("blue"), QColor(0x3d, 0x8b, 0xfd)},   {QStringLiteral("teal"), QColor(0x1f, 0xb5, 0xa8)},
        {QStringLiteral("green"), QColor(0x43, 0xb9, 0x6b)},  {QStringLiteral("orange"), QColor(0xf0, 0x8a, 0x24)},
        {QStringLiteral("purple"), QColor(0x9b, 0x6c, 0xf0)}, {QStringLiteral("red"), QColor(0xe5, 0x53, 0x4b)},
    };
    // An unknown name gives a default QColor, which is invalid; loadGlobalConfig relies on that to
    // reject it. The lookup is case-sensitive, so "Blue" is not found.
    return accents.value(inName);
}

// Writes a colour in style sheet syntax. The hex form has no alpha, so a translucent colour goes
// out as rgba with alpha from 0 to 255: the blue accent at alpha 70 becomes "rgba(61, 139, 253,
// 70)".
QString css(const QColor& inColor)
{
    if (inColor.alpha() == 255)
        return inColor.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(inColor.red()).arg(inColor.green()).arg(inColor.blue()).arg(inColor.alpha());
}

QColor withAlpha(QColor inColor, int inAlpha)
{
    inColor.setAlpha(inAlpha);
    return inColor;
}

} // namespace

// The theme is built on the first call and lives until the program ends. Callers share this one
// object and must not delete it.
HalvexStyleTheme* HalvexStyleTheme::instance()
{
    static HalvexStyleTheme theme;
    return &theme;
}

HalvexStyleTheme::HalvexStyleTheme()
{
    mColors[kHalvexColorWindow] = QColor(0x1b, 0x1b, 0x1d);
    mColors[kHalvexColorPaneBackground] = QColor(0x25, 0x25, 0x28);
    mColors[kHalvexColorPaneHeader] = QColor(0x2d, 0x2d, 0x31);
    mColors[kHalvexColorControl] = QColor(0x3a, 0x3a, 0x3f);
    mColors[kHalvexColorControlHover] = QColor(0x46, 0x46, 0x4c);
    mColors[kHalvexColorControlPressed] = QColor(0x30, 0x30, 0x34);
    mColors[kHalvexColorText] = QColor(0xe8, 0xe8, 0xea);
    mColors[kHalvexColorTextSecondary] = QColor(0xa2, 0xa2, 0xa8);
    mColors[kHalvexColorTextDisabled] = QColor(0x66, 0x66, 0x6c);
    mColors[kHalvexColorBorder] = QColor(0x48, 0x48, 0x4e);
    mColors[kHalvexColorField] = QColor(0x18, 0x18, 0x1a);
    mColors[kHalvexColorCategoryDupes] = QColor(0xe3, 0xa5, 0x2f);
    mColors[kHalvexColorCategorySelects] = QColor(0x3f, 0xb9, 0x7a);
    mColors[kHalvexColorWarning] = QColor(0xe8, 0xa3, 0x3d);
    mColors[kHalvexColorError] = QColor(0xe5, 0x53, 0x4b);
    mColors[kHalvexColorCategoryBlurry] = QColor(0x8e, 0x7c, 0xf0);
    mColors[kHalvexColorCategoryEyesClosed] = QColor(0xe0, 0x66, 0x4a);
    // The accent, its hover shade and the selection colour are not in the table above; this call
    // sets them. Both names must stay ones that loadGlobalConfig accepts, or these three entries
    // would be left without a colour.
    loadGlobalConfig(QStringLiteral("base"), QStringLiteral("blue"));
}

// Checks both names before it changes anything, so a rejected call leaves the previous theme whole
// and returns kHXStatusBadInput. "base" and "dark" lead to the same colours; just the stored name
// differs. Widgets that read the theme while painting pick up a new accent at their next repaint,
// but the application's palette and sheet stay as they were until apply runs again.
int HalvexStyleTheme::loadGlobalConfig(const QString& inThemeName, const QString& inColorName)
{
    const QColor accent = accentNamed(inColorName);
    if ((inThemeName != QLatin1String("base") && inThemeName != QLatin1String("dark")) || !accent.isValid()) {
        HXLog(HXLogLevel::Warning, QStringLiteral("Unknown theme \"%1-%2\"; keeping \"%3-%4\"")
                                       .arg(inThemeName, inColorName, mThemeName, mColorName));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    mThemeName = inThemeName;
    mColorName = inColorName;
    mColors[kHalvexColorAccent] = accent;
    mColors[kHalvexColorAccentHover] = accent.lighter(115);
    // Alpha 90 of 255 is about 35%, so what lies under a selection shows through.
    mColors[kHalvexColorSelection] = withAlpha(accent, 90);
    return kHXStatusOK;
}

// Looks up a role for a colour group. A role outside the table is read as the text role, which
// keeps the index in bounds. The disabled group swaps four roles: both text roles become the
// disabled text colour, and both accent roles become the plain control colour. Other roles, and
// the inactive group, give the same colour as the active one.
QColor HalvexStyleTheme::color(int inRole, QPalette::ColorGroup inGroup) const
{
    if (inRole < 0 || inRole >= kHalvexColorRoleCount)
        inRole = kHalvexColorText;
    if (inGroup == QPalette::Disabled) {
        switch (inRole) {
        case kHalvexColorText: case kHalvexColorTextSecondary: return mColors[kHalvexColorTextDisabled];
        case kHalvexColorAccent: case kHalvexColorAccentHover: return mColors[kHalvexColorControl];
        default: break;
        }
    }
    return mColors[inRole];
}

// The group is ignored: panes keep their background when disabled.
QColor HalvexStyleTheme::paneBackgroundColor(QPalette::ColorGroup) const
{
    return mColors[kHalvexColorPaneBackground];
}

QPalette HalvexStyleTheme::palette() const
{
    QPalette p;
    const QColor text = color(kHalvexColorText);
    const QColor disabledText = color(kHalvexColorTextDisabled);
    // The disabled group differs in four entries: window text, text and button text are dimmed,
    // and the highlight loses its accent. The colours are set for each group explicitly, so Qt
    // doesn't have to derive any of these roles.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, color(kHalvexColorWindow));
        p.setColor(group, QPalette::WindowText, off ? disabledText : text);
        p.setColor(group, QPalette::Base, color(kHalvexColorPaneBackground));
        p.setColor(group, QPalette::AlternateBase, color(kHalvexColorPaneHeader));
        p.setColor(group, QPalette::Text, off ? disabledText : text);
        p.setColor(group, QPalette::Button, color(kHalvexColorControl));
        p.setColor(group, QPalette::ButtonText, off ? disabledText : text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, off ? color(kHalvexColorControl) : color(kHalvexColorAccent));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, color(kHalvexColorPaneHeader));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, color(kHalvexColorTextDisabled));
        p.setColor(group, QPalette::Link, color(kHalvexColorAccent));
        p.setColor(group, QPalette::LinkVisited, color(kHalvexColorAccent).darker(120));
        p.setColor(group, QPalette::Light, color(kHalvexColorControlHover));
        p.setColor(group, QPalette::Midlight, color(kHalvexColorControl));
        p.setColor(group, QPalette::Mid, color(kHalvexColorBorder));
        p.setColor(group, QPalette::Dark, color(kHalvexColorField));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 160));
    }
    return p;
}

// Builds the sheet in blocks whose order matters. A property selector and a state such as :hover
// have equal weight, and on a tie the later rule wins. The button style rules must therefore
// follow the general QPushButton rules, and a style that sets its own background needs its own
// :hover rule to change it: the general one is overruled.
QString HalvexStyleTheme::styleSheet() const
{
    // The combo box rules below name images under :/HXWidgets, so the resources must be registered
    // before the sheet is put to use.
    initKitResources();
    QString s;
    auto c = [this](int inRole) { return css(color(inRole)); };
    const QString accent = c(kHalvexColorAccent);
    // The first arg call fills %1 to %9 in one pass. %10 is then the lowest marker left, so the
    // second call fills that one.
    s += QStringLiteral(
             "QToolTip { background: %1; color: %2; border: 1px solid %3; padding: 4px 6px; }\n"
             "QPushButton { background: %4; color: %2; border: 1px solid %3; border-radius: 5px; padding: 4px 14px; min-height: 18px; }\n"
             "QPushButton:hover { background: %5; }\n"
             "QPushButton:pressed { background: %6; }\n"
             "QPushButton:checked { background: %7; border-color: %8; color: #ffffff; }\n"
             "QPushButton:disabled { background: %9; color: %10; border-color: %9; }\n")
             .arg(c(kHalvexColorPaneHeader), c(kHalvexColorText), c(kHalvexColorBorder), c(kHalvexColorControl),
                  c(kHalvexColorControlHover), c(kHalvexColorControlPressed), css(withAlpha(color(kHalvexColorAccent), 70)),
                  accent, css(QColor(0x2c, 0x2c, 0x30)))
             .arg(c(kHalvexColorTextDisabled));
    // Button styles (HalvexButtonStyle): 1 flat, 2 primary, 3 destructive, 4 segment, 5 field.
    s += QStringLiteral(
             "QPushButton[halvexButtonStyle=\"1\"], QToolButton[halvexButtonStyle=\"1\"] { background: transparent; border-color: transparent; }\n"
             "QPushButton[halvexButtonStyle=\"1\"]:hover, QToolButton[halvexButtonStyle=\"1\"]:hover { background: %1; }\n"
             "QPushButton[halvexButtonStyle=\"2\"] { background: %2; border-color: %2; color: #ffffff; font-weight: 600; }\n"
             "QPushButton[halvexButtonStyle=\"2\"]:hover { background: %3; border-color: %3; }\n"
             "QPushButton[halvexButtonStyle=\"2\"]:pressed { background: %4; }\n"
             "QPushButton[halvexButtonStyle=\"3\"] { background: %5; border-color: %5; color: #ffffff; }\n"
             "QPushButton[halvexButtonStyle=\"4\"] { border-radius: 3px; padding: 3px 10px; }\n"
             "QPushButton[halvexButtonStyle=\"5\"], QToolButton[halvexButtonStyle=\"5\"] { background: %6; border: 1px solid %7; border-radius: 5px; padding: 4px 12px; }\n"
             "QPushButton[halvexButtonStyle=\"5\"]:hover, QToolButton[halvexButtonStyle=\"5\"]:hover { border-color: %2; }\n"
             "QPushButton[halvexButtonStyle=\"2\"]:disabled, QPushButton[halvexButtonStyle=\"3\"]:disabled { background: %8; border-color: %8; color: %9; }\n")
             .arg(c(kHalvexColorControl), accent, c(kHalvexColorAccentHover), color(kHalvexColorAccent).darker(115).name(),
                  c(kHalvexColorError), c(kHalvexColorField), c(kHalvexColorBorder), css(QColor(0x2c, 0x2c, 0x30)),
                  c(kHalvexColorTextDisabled));
    // Background button roles: a colour key under the text, the role colour as the checked fill.
    for (int role = 0; role < kHalvexColorRoleCount; ++role) {
        const QColor rc = color(role);
        // The number goes in first, and the three colours then fill %2 to %4, the lowest markers
        // left. For role 3 the selector becomes halvexButtonRole="3". withAlpha replaces the alpha
        // of the role colour and doesn't multiply it, so a role that is already translucent gets
        // the same 80 and 60 as the others.
        s += QStringLiteral(
                 "QPushButton[halvexButtonRole=\"%1\"] { border-bottom: 2px solid %2; }\n"
                 "QPushButton[halvexButtonRole=\"%1\"]:checked { background: %3; border-color: %2; color: #ffffff; }\n"
                 "QPushButton[halvexButtonRole=\"%1\"]:disabled { border-bottom-color: %4; }\n")
                 .arg(role)
                 .arg(css(rc), css(withAlpha(rc, 80)), css(withAlpha(rc, 60)));
    }
    // The transparent 1 px border reserves space, so a checked button changes colour without
    // moving its content. For popup buttons, 22 px of right padding keep the content clear of the
    // 18 px menu part, whose own arrow image is switched off.
    s += QStringLiteral(
             "QToolButton { background: transparent; color: %1; border: 1px solid transparent; border-radius: 4px; padding: 2px; }\n"
             "QToolButton:hover { background: %2; }\n"
             "QToolButton:pressed { background: %3; }\n"
             "QToolButton:checked { background: %3; border-color: %4; }\n"
             "QToolButton::menu-indicator { image: none; width: 0px; }\n"
             "QToolButton[halvexPopup=\"true\"] { padding-right: 22px; }\n"
             "QToolButton[halvexPopup=\"true\"]::menu-button { border: none; width: 18px; }\n"
             "QToolButton[halvexPopup=\"true\"]::menu-arrow { image: none; }\n")
             .arg(c(kHalvexColorText), c(kHalvexColorControl), c(kHalvexColorControlPressed), c(kHalvexColorBorder));
    // Numeric fields look like plain text until hovered or focused. Their property rule ties with
    // the general :focus rule and comes later, so they need hover and focus rules of their own.
    // Focus stands after hover, which gives a field in both states the accent border.
    s += QStringLiteral(
             "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; padding: 3px 6px; selection-background-color: %4; }\n"
             "QLineEdit:focus { border-color: %4; }\n"
             "QLineEdit:disabled { color: %5; border-color: %6; }\n"
             "QLineEdit[halvexNumeric=\"true\"] { padding: 2px 4px; border-color: transparent; background: transparent; }\n"
             "QLineEdit[halvexNumeric=\"true\"]:hover { border-color: %3; background: %1; }\n"
             "QLineEdit[halvexNumeric=\"true\"]:focus { border-color: %4; background: %1; }\n"
             "QComboBox { background: %7; color: %2; border: 1px solid %3; border-radius: 5px; padding: 3px 8px; min-height: 18px; }\n"
             "QComboBox:hover { background: %8; }\n"
             "QComboBox:disabled { color: %5; border-color: %6; }\n"
             "QComboBox::drop-down { border: none; width: 20px; }\n"
             "QComboBox::down-arrow { image: url(:/HXWidgets/chevron-down.png); width: 10px; height: 10px; }\n"
             "QComboBox::down-arrow:disabled { image: url(:/HXWidgets/chevron-down-disabled.png); }\n"
             "QComboBox QAbstractItemView { background: %9; color: %2; border: 1px solid %3; selection-background-color: %4; outline: 0; }\n")
             .arg(c(kHalvexColorField), c(kHalvexColorText), c(kHalvexColorBorder), accent, c(kHalvexColorTextDisabled),
                  css(QColor(0x30, 0x30, 0x34)), c(kHalvexColorControl), c(kHalvexColorControlHover), c(kHalvexColorPaneHeader));
    // The groove is 4 px high, and the margin of -4 px lets the handle stand out above and below
    // it: 4 + 4 + 4 = 12 px, a circle at radius 6. A gradient slider paints its groove from grey
    // to accent and makes the sub-page transparent, as the filled part would otherwise cover the
    // gradient. Equal minimum and maximum heights fix the progress bar at 4 px.
    s += QStringLiteral(
             "QSlider { min-height: 18px; }\n"
             "QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }\n"
             "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }\n"
             "QSlider::handle:horizontal { width: 12px; height: 12px; margin: -4px 0; border-radius: 6px; background: %3; }\n"
             "QSlider::handle:horizontal:hover { background: #ffffff; }\n"
             "QSlider::sub-page:horizontal:disabled { background: %4; }\n"
             "QSlider[halvexInactive=\"true\"]::sub-page:horizontal { background: %4; }\n"
             "QSlider::handle:horizontal:disabled { background: %5; }\n"
             "QSlider[halvexGradient=\"true\"]::groove:horizontal { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %6, stop:1 %2); }\n"
             "QSlider[halvexGradient=\"true\"]::sub-page:horizontal { background: transparent; }\n"
             "QProgressBar { background: %1; border: none; border-radius: 2px; max-height: 4px; min-height: 4px; }\n"
             "QProgressBar::chunk { background: %2; border-radius: 2px; }\n")
             .arg(c(kHalvexColorField), accent, c(kHalvexColorText), c(kHalvexColorControlHover), c(kHalvexColorTextDisabled),
                  c(kHalvexColorControlHover));
    // The rule for disabled items follows the one for selected items and has equal weight, so an
    // item in both states keeps the dimmed text.
    s += QStringLiteral(
             "QMenuBar { background: %1; color: %2; }\n"
             "QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 4px; }\n"
             "QMenuBar::item:selected { background: %3; }\n"
             "QMenu { background: %4; color: %2; border: 1px solid %5; padding: 4px; }\n"
             "QMenu::item { padding: 5px 28px 5px 24px; border-radius: 4px; background: transparent; }\n"
             "QMenu::item:selected { background: %6; color: #ffffff; }\n"
             "QMenu::item:disabled { color: %7; }\n"
             "QMenu::separator { height: 1px; background: %5; margin: 4px 8px; }\n")
             .arg(c(kHalvexColorWindow), c(kHalvexColorText), c(kHalvexColorControl), c(kHalvexColorPaneHeader),
                  c(kHalvexColorBorder), accent, c(kHalvexColorTextDisabled));
    // Each tab has a 2 px bottom border that is transparent until selected, so selecting a tab
    // recolours it without a shift. The pane moves up by 1 px to overlap the tab bar.
    s += QStringLiteral(
             "QTabWidget::pane { border: 1px solid %1; border-radius: 4px; background: %2; top: -1px; }\n"
             "QTabBar::tab { background: transparent; color: %3; padding: 7px 16px; border: none; border-bottom: 2px solid transparent; }\n"
             "QTabBar::tab:hover { color: %4; }\n"
             "QTabBar::tab:selected { color: %4; border-bottom-color: %5; }\n"
             "QTabBar::tab:disabled { color: %6; }\n")
             .arg(c(kHalvexColorBorder), c(kHalvexColorPaneBackground), c(kHalvexColorTextSecondary), c(kHalvexColorText),
                  accent, c(kHalvexColorTextDisabled));
    // A 10 px bar less a 2 px margin on each side leaves a 6 px handle, which radius 3 gives round
    // ends. The 24 px minimum keeps the handle large enough to grab when the content is long.
    // Zero-sized line controls remove the arrow buttons.
    s += QStringLiteral(
             "QScrollArea { background: transparent; border: none; }\n"
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
             "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }\n"
             "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; margin: 2px; }\n"
             "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 24px; margin: 2px; }\n"
             "QScrollBar::handle:hover { background: %2; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n"
             "QHeaderView::section { background: %3; color: %4; border: none; padding: 4px; }\n"
             "QAbstractItemView { selection-background-color: %5; }\n")
             .arg(c(kHalvexColorControlHover), c(kHalvexColorTextSecondary), c(kHalvexColorPaneHeader),
                  c(kHalvexColorTextSecondary), accent);
    return s;
}

// Does nothing without an application. The fonts are loaded before mainFont is asked for. The
// style goes in before the palette, because setting a style can bring in that style's standard
// palette. The sheet comes last and replaces one that is already set, so a repeated call after
// loadGlobalConfig brings the new accent to the whole application. QApplication takes ownership of
// the new style.
void HalvexStyleTheme::apply(QApplication* inApp)
{
    if (!inApp)
        return;
    HalvexFont::loadApplicationFonts();
    QApplication::setStyle(new HalvexStyle);
    QApplication::setPalette(palette());
    QApplication::setFont(HalvexFont::mainFont());
    inApp->setStyleSheet(styleSheet());
}

// Makes a widget take up sheet rules that depend on its properties. Qt matches selectors such as
// halvexButtonStyle when it polishes a widget, so a property changed later has no visible effect
// until the widget is unpolished and polished again. Call it after setting the property; child
// widgets are not polished by it.
void HalvexStyleTheme::repolish(QWidget* inWidget)
{
    if (!inWidget)
        return;
    inWidget->style()->unpolish(inWidget);
    inWidget->style()->polish(inWidget);
    inWidget->update();
}
