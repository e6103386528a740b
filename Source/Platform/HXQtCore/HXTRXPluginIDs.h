#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

// Keys of the host configuration's plug-in-id map: the application identifiers a host lists
// for photo processing and for resizing.
extern const CFStringRef kHXTRXPluginIDProcess;
extern const CFStringRef kHXTRXPluginIDResize;
