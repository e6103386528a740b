#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

// The image-file layer's RAW settings.

// LibRaw's version text ("0.21.1-Release"); a new string the caller releases.
CFStringRef HXImageFormatGetLibRawVersion();
// Records the RAW configuration files that image reads use (null entries allowed). Any
// thread; kHXStatusBadInput for a URL that is not a local file.
int HXImageFormatSetRawConfigFiles(CFURLRef inCamerasURL, CFURLRef inCameraSpecURL, CFURLRef inISOSpecURL);
// The recorded configuration file paths, empty when none was set.
QString HXImageFormatRawConfigFilePath(int inIndex);
// Whether RAW reads match the embedded reference rendering (1) or not (0, what Kavora sets).
void HXImageFormatDisableMatchReference(int inMode);
int HXImageFormatMatchReferenceMode();
