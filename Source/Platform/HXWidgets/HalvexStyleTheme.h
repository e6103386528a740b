#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

// The kit's colour roles. The numbers are part of the kit's interface: callers pass them to
// HalvexButton::setBackgroundButtonRole (the cull category buttons use 14, 15, 18 and 19).
enum HalvexColorRole : int {
    kHalvexColorWindow = 0,          // behind everything: tab area, bottom bar
    kHalvexColorPaneBackground = 1,  // pane bodies, tile views
    kHalvexColorPaneHeader = 2,
    kHalvexColorControl = 3,         // button and field fill
    kHalvexColorControlHover = 4,
    kHalvexColorControlPressed = 5,
    kHalvexColorText = 6,
    kHalvexColorTextSecondary = 7,
    kHalvexColorTextDisabled = 8,
    kHalvexColorAccent = 9,
    kHalvexColorAccentHover = 10,
    kHalvexColorBorder = 11,
    kHalvexColorField = 12,          // recessed: line edits, slider grooves
    kHalvexColorSelection = 13,
    kHalvexColorCategoryDupes = 14,
    kHalvexColorCategorySelects = 15,
    kHalvexColorWarning = 16,
    kHalvexColorError = 17,
    kHalvexColorCategoryBlurry = 18,
    kHalvexColorCategoryEyesClosed = 19,
    kHalvexColorRoleCount = 20
};

// The application's one theme: a dark, neutral-grey look with a single accent colour. It owns
// the colour table and produces from it the palette and the style sheet that apply() installs.
// GUI thread only.
class HalvexStyleTheme {
public:
    static HalvexStyleTheme* instance();

    // Chooses the theme and accent by name. Only the dark theme exists; "base" and "dark" name
    // it. Accents: "blue", "teal", "green", "orange", "purple", "red". Unknown names leave the
    // current choice and give kHXStatusBadInput.
    int loadGlobalConfig(const QString& inThemeName, const QString& inColorName);
    QString themeName() const { return mThemeName; }
    QString colorName() const { return mColorName; }

    // A theme colour; out-of-range roles give the text colour. inGroup Disabled gives the
    // dimmed form of the text roles.
    QColor color(int inRole, QPalette::ColorGroup inGroup = QPalette::Active) const;
    QColor paneBackgroundColor(QPalette::ColorGroup inGroup = QPalette::Active) const;
    QColor paneBackgroundColor(int inGroup) const { return paneBackgroundColor(static_cast<QPalette::ColorGroup>(inGroup)); }
    QColor accentColor() const { return color(kHalvexColorAccent); }

    QPalette palette() const;
    QString styleSheet() const;

    // Installs the whole look on the application: a new HalvexStyle (owned by the application),
    // the palette, the style sheet and HalvexFont::mainFont().
    void apply(QApplication* inApp);

    // Re-evaluates the style sheet for a widget after one of the kit's style properties
    // (halvexButtonStyle, halvexButtonRole, ...) changed.
    static void repolish(QWidget* inWidget);

private:
    HalvexStyleTheme();
    QString mThemeName;
    QString mColorName;
    QColor mColors[kHalvexColorRoleCount];
};
