#pragma once

#include <QFont>

// The kit's type scale, on the system's sans font. Sizes are in pixels so the scale keeps its
// proportions at every screen density; the user modifier adds to all of them.
enum HalvexFontStyle : int {
    kHalvexFontMain = 0,        // 13 px: controls and body text
    kHalvexFontSmall = 1,       // 11 px: captions, numeric fields, status text
    kHalvexFontBold = 2,        // 13 px semibold
    kHalvexFontLarge = 3,       // 15 px
    kHalvexFontExtraLarge = 4,  // 19 px: placeholders and empty states
    kHalvexFontHeader = 5,      // 11 px bold, letter-spaced: pane and section headers
    kHalvexFontTitle = 6,       // 14 px semibold: tab titles
};

class HalvexFont {
public:
    // Extra pixels added to every size (the user's text-size preference); 0 by default.
    static void setUserSelectedFontPointSizeModifier(int inModifier);
    static int userSelectedFontPointSizeModifier();
    // The kit ships no font files: this settles the family (the system's general font) and
    // always succeeds.
    static int loadApplicationFonts();

    static QFont font(HalvexFontStyle inStyle);
    static int pixelSize(HalvexFontStyle inStyle);
    static QFont mainFont() { return font(kHalvexFontMain); }
    static QFont smallFont() { return font(kHalvexFontSmall); }
    static QFont boldFont() { return font(kHalvexFontBold); }
    static QFont largeFont() { return font(kHalvexFontLarge); }
    static QFont extraLargeFont() { return font(kHalvexFontExtraLarge); }
    static QFont headerFont() { return font(kHalvexFontHeader); }
    static QFont titleFont() { return font(kHalvexFontTitle); }
};
