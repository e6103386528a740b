/*
 * Builds the kit's fonts from one cached family name and a table of pixel sizes. font() joins the
 * family with the size for a style, then adds weight and, for headers, spacing and capitals. The
 * size modifier is read on each call, so fonts handed out earlier keep their old size.
 */
#include "HalvexFont.h"

#include "HXCore/HXStatus.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace {

int gSizeModifier = 0;
QString gFamily;

QString family()
{
    if (gFamily.isEmpty())
        gFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return gFamily;
}

} // namespace

void HalvexFont::setUserSelectedFontPointSizeModifier(int inModifier)
{
    gSizeModifier = inModifier;
}

int HalvexFont::userSelectedFontPointSizeModifier()
{
    return gSizeModifier;
}

int HalvexFont::loadApplicationFonts()
{
    // Clearing first makes family() ask the system again instead of returning the cached name.
    gFamily.clear();
    family();
    return kHXStatusOK;
}

int HalvexFont::pixelSize(HalvexFontStyle inStyle)
{
    int size = 13;
    switch (inStyle) {
    case kHalvexFontMain: case kHalvexFontBold: size = 13; break;
    case kHalvexFontSmall: case kHalvexFontHeader: size = 11; break;
    case kHalvexFontLarge: size = 15; break;
    case kHalvexFontExtraLarge: size = 19; break;
    case kHalvexFontTitle: size = 14; break;
    }
    // The floor of 6 guards against a large negative modifier: small text with -8 gives 6, not 3.
    return qMax(6, size + gSizeModifier);
}

QFont HalvexFont::font(HalvexFontStyle inStyle)
{
    QFont f(family());
    f.setPixelSize(pixelSize(inStyle));
    switch (inStyle) {
    case kHalvexFontBold: case kHalvexFontTitle: f.setWeight(QFont::DemiBold); break;
    case kHalvexFontHeader:
        f.setWeight(QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        f.setCapitalization(QFont::AllUppercase);
        break;
    default: break;
    }
    return f;
}
