/*
 * Derives a whole image scale: a ratio of 1.25 gives 2.
 */
#include "HXDpiUtils.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

int HXDpiUtils::devicePixelRatio()
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return std::max(1, int(std::ceil(ratio)));
}
