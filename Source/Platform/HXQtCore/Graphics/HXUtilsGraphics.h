#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

// The video-memory figures and card name start-up writes to the log. The DXGI split into
// dedicated video, dedicated system and shared system memory has no counterpart here: the
// card's own memory (0 when the driver reports none) and 0 for the two system figures.
int HXUtilsGetVRAMDedicatedVideoMemoryInMB();
int HXUtilsGetVRAMDedicatedSystemMemoryInMB();
int HXUtilsGetVRAMSharedSystemMemoryInMB();
// The OpenGL renderer's name after the graphics check, as a new string the caller releases;
// null before the check or when it found no OpenGL.
CFStringRef HXUtilsGetVideoCardCopy();
