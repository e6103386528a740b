/*
 * Defines the two map keys as constant strings that need no release.
 */
#include "HXTRXPluginIDs.h"

const CFStringRef kHXTRXPluginIDProcess = CFSTR("HXTRXPluginIDProcess");
const CFStringRef kHXTRXPluginIDResize = CFSTR("HXTRXPluginIDResize");
