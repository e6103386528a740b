#pragma once

#include "HXProduct.h"

#include <QColorSpace>

#include <cstdint>

// The colour-management layer. Kavora works in sRGB throughout (Qt's QColorSpace carries the
// profiles of the images it reads), so start-up only checks that it runs for a known product.
// kHXStatusBadInput for a null product.
int HXColorProfileInitialize(HXProductRef inProduct);
bool HXColorProfileIsInitialized();

// A colour profile handed to image analyses with their pixels. Reference counted (atomic, any
// thread); a new profile holds one reference for its creator.
struct __HXColorProfile;
using HXColorProfileRef = __HXColorProfile*;

// Four-character codes of the standard profiles.
constexpr std::uint32_t kHXColorProfileSRGB = 0x73726762;   // 'srgb'

// A new profile for the code; null for a code this platform does not know.
HXColorProfileRef HXColorProfileCreateStandard(std::uint32_t inCode);
// Both accept null.
void HXColorProfileRetain(HXColorProfileRef inProfile);
void HXColorProfileRelease(HXColorProfileRef inProfile);
// The profile's colour space; an invalid one for null.
QColorSpace HXColorProfileGetColorSpace(HXColorProfileRef inProfile);
