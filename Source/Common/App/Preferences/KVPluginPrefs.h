#pragma once

#include "HXQtCore/HXQtPath.h"

// The one preference that belongs to the Lightroom plug-in: whether it starts Kavora with
// Lightroom. Kept in "KavoraPluginPrefs.json" in Kavora's application-data folder, which the
// plug-in reads.
struct KVPluginPrefs {
    bool start_with_lightroom = true;

    static HXQtPath filePath();
    // A missing or malformed file leaves ioPrefs unchanged and is not a failure; a file that
    // exists but cannot be read is.
    static int read(KVPluginPrefs& ioPrefs);
    // Replaces the file atomically: the plug-in never sees a half-written file. A file there that
    // is not ours to read (not a JSON object) is kept beside it under a set-aside name, and the
    // user is told so.
    static int write(bool inStartWithLightroom);
};
