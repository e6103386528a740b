#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

// Start-up of the RAW decoder (LibRaw). LibRaw carries its own camera tables, so the three
// configuration files (cameras, camera specifications, ISO specifications) are optional: a
// missing file is fine, but a named file that exists must be a readable regular file.
// kHXStatusUnreadable otherwise; kHXStatusBadInput for a URL that is not a local file. Any
// thread, once, at start-up.
int HXRawmontInit(CFURLRef inCamerasURL, CFURLRef inCameraSpecURL, CFURLRef inISOSpecURL);
bool HXRawmontIsInitialized();
