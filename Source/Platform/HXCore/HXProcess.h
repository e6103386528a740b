#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

// The number of processors work may be spread over; at least 1.
int HXProcessGetNumProcessors();

// Process-wide set-up of the core library; safe to call more than once (start-up calls it from
// main and again from the service start-up). Records when the process started, and makes the
// allocator give large blocks back to the system when they are freed.
void HXProcessInit();
// Gives the allocator's free pages back to the system, in every thread's heap. Work that frees
// many mid-sized blocks on many threads (each photo's detector pyramids, say) calls it between
// its steps: the freed pages would otherwise stay resident, scattered over the heaps. Costs a
// walk of the heaps (once per batch of ten photos did not change an Analyze's time); does
// nothing where the allocator cannot do it.
void HXProcessReleaseFreeMemory();
// The text that names this build (version, platform, Qt version); borrowed, lives for the
// process.
CFStringRef HXProcessGetBuildString();
// The build number: the fourth part of the version ("1.2.3.456" gives 456); 0 for a version
// without one, which is what a developer's build has.
int HXProcessGetBuildNumber();
// The whole command line of this process, arguments separated by single blanks and quoted
// where they hold a blank; the caller releases it. Empty when the platform cannot tell.
CFStringRef HXProcessGetCmdLineCopy();
// The vector-math layer's set-up. Nothing needs preparing on this platform (OpenCV chooses its
// own instruction set at load time); kept so start-up reads the same everywhere.
void HXAccelerateInit();
