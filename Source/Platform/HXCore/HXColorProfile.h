#pragma once

#include "HXProduct.h"

// The colour-management layer. Kavora works in sRGB throughout (Qt's QColorSpace carries the
// profiles of the images it reads), so start-up only checks that it runs for a known product.
// kHXStatusBadInput for a null product.
int HXColorProfileInitialize(HXProductRef inProduct);
bool HXColorProfileIsInitialized();
