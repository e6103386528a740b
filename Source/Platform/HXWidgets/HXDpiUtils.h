#pragma once

// Screen density for code that renders images itself.
class HXDpiUtils {
public:
    // The application's device pixel ratio rounded up to a whole number, at least 1 (also
    // before a screen exists), so images drawn at that scale stay sharp on dense screens.
    static int devicePixelRatio();
};
