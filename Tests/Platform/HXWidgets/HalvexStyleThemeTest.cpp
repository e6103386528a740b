/*
 * Tests how the theme's names, colours, palette, fonts and style sheet reach the application and
 * single widgets. The theme instance, the application style and the font size modifier are shared
 * by the whole process, so what one test sets is still there for the next. For that reason the
 * first test ends on base and blue, and the last one puts the modifier back to 0. Drawn colours
 * are read from grabbed pixels, other looks from the widget's font and palette.
 */
#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexFont.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexStyle.h"
#include "HXWidgets/HalvexStyleTheme.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QApplication>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The colour at the middle of a widget as drawn.
QColor centreColor(QWidget* inWidget)
{
    // At this size and a pixel ratio of 1 the sample is taken at x 60, y 25. That is below the
    // vertical middle, where a centred caption would otherwise be hit.
    inWidget->resize(120, 32);
    // The widget is never shown, so polishing is asked for here, before the size and pixels are
    // used.
    inWidget->ensurePolished();
    const QImage image = inWidget->grab().toImage();
    return image.pixelColor(image.width() / 2, 4 * image.height() / 5);
}

// Compares channel by channel and ignores alpha. The tolerance leaves room for shading in the
// drawn fill.
bool near(const QColor& inA, const QColor& inB, int inTolerance = 24)
{
    return qAbs(inA.red() - inB.red()) <= inTolerance && qAbs(inA.green() - inB.green()) <= inTolerance &&
           qAbs(inA.blue() - inB.blue()) <= inTolerance;
}

} // namespace

TEST(HalvexStyleThemeTest, ThemeAndAccentNamesAreCheckedAndABadOneKeepsTheCurrentChoice)
{
    HalvexStyleTheme* theme = HalvexStyleTheme::instance();
    HXLogCapture log;
    // The rows depend on their order: a refused row expects the colour that the last accepted one
    // left behind. "light" with "blue" shows that a valid colour is not taken over when the theme
    // name is bad.
    const struct { const char* theme; const char* color; int status; const char* expectColor; } cases[] = {
        {"base", "blue", kHXStatusOK, "blue"},
        {"dark", "orange", kHXStatusOK, "orange"},
        {"base", "chartreuse", kHXStatusBadInput, "orange"},
        {"light", "blue", kHXStatusBadInput, "orange"},
        {"", "", kHXStatusBadInput, "orange"},
        {"base", "blue", kHXStatusOK, "blue"},
    };
    QSet<QRgb> accents;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.theme) + "-" + c.color);
        EXPECT_EQ(theme->loadGlobalConfig(c.theme, c.color), c.status);
        EXPECT_EQ(theme->colorName(), c.expectColor);
        accents.insert(theme->accentColor().rgb());
    }
    // Six loads give just two accents, blue and orange, so the refused ones did not change the
    // accent colour either.
    EXPECT_EQ(accents.size(), 2);
    EXPECT_EQ(log.countStatus(kHXStatusBadInput), 3);
}

TEST(HalvexStyleThemeTest, ApplyInstallsStylePaletteFontAndSheetAndStylesDrawDifferently)
{
    HalvexStyleTheme* theme = HalvexStyleTheme::instance();
    // QApplication takes ownership of the style. The sheet and palette are checked before apply()
    // is called, to show that installing the style is enough for them.
    QApplication::setStyle(new HalvexStyle);
    EXPECT_EQ(qApp->styleSheet(), theme->styleSheet()) << "the style alone brings the sheet";
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), theme->color(kHalvexColorWindow));
    theme->apply(qApp);
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), theme->color(kHalvexColorWindow));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), theme->accentColor());
    EXPECT_EQ(QApplication::font().pixelSize(), HalvexFont::pixelSize(kHalvexFontMain));
    EXPECT_EQ(HalvexStyle().standardPalette().color(QPalette::Base), theme->paneBackgroundColor());

    HalvexButton plain("Plain");
    HalvexButton primary("Primary");
    primary.setButtonStyle(kHalvexButtonStylePrimary);
    HalvexButton selects("Selects");
    selects.setCheckable(true);
    selects.setChecked(true);
    // The role is set on a button that is already checked, as the tint is looked for in the
    // checked fill.
    selects.setBackgroundButtonRole(kHalvexColorCategorySelects);
    EXPECT_TRUE(near(centreColor(&plain), theme->color(kHalvexColorControl)));
    EXPECT_TRUE(near(centreColor(&primary), theme->accentColor()));
    const QColor checked = centreColor(&selects);
    // Only the lead of green over red is tested, because the tint is mixed into the fill and the
    // exact colour is not fixed here.
    EXPECT_GT(checked.green(), checked.red() + 20) << "the role colour tints the checked fill";
}

TEST(HalvexStyleThemeTest, EachLabelStyleHasItsOwnLook)
{
    const HalvexStyleTheme* theme = HalvexStyleTheme::instance();
    const struct { int style; int pixelSize; bool bold; int colorRole; } cases[] = {
        {kHalvexLabelStyleNormal, 13, false, kHalvexColorText},
        {kHalvexLabelStyleSecondary, 11, false, kHalvexColorTextSecondary},
        {kHalvexLabelStyleBold, 13, true, kHalvexColorText},
        {kHalvexLabelStylePlaceholder, 19, false, kHalvexColorTextSecondary},
        {kHalvexLabelStyleHeader, 11, true, kHalvexColorTextSecondary},
        {kHalvexLabelStyleTitle, 15, true, kHalvexColorText},
        {kHalvexLabelStyleWarning, 13, false, kHalvexColorWarning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        HalvexLabel label("Text");
        label.setLabelStyle(c.style);
        EXPECT_EQ(label.font().pixelSize(), c.pixelSize);
        // Demi-bold and heavier count as bold, so the test does not depend on the exact weight
        // chosen.
        EXPECT_EQ(label.font().weight() >= QFont::DemiBold, c.bold);
        EXPECT_EQ(label.palette().color(QPalette::Active, QPalette::WindowText), theme->color(c.colorRole));
    }
    // Adds to the base size: 13 + 2 = 15. The modifier is static, so it must be reset or later
    // tests would see larger fonts.
    HalvexFont::setUserSelectedFontPointSizeModifier(2);
    EXPECT_EQ(HalvexFont::mainFont().pixelSize(), 15);
    HalvexFont::setUserSelectedFontPointSizeModifier(0);
}
