#pragma once

#include "HXCore/CBaseCore.h"
#include "Common/App/PluginAPI/KVPhotosResult.h"

#include <QString>

// Settings of one find-similar run. Copied by value into every worker task; the photo set is
// shared by reference (the copy takes its own reference).
struct KVFindSimilarParams {
    // Above 1 the runs and their tasks write per-photo and per-pair log lines.
    qint32 logLevel = 0;
    // Approximate algorithm: below 1 the visual test is off, else a pair needs a match score of
    // at least visualSimilarity + 1. Duplicates algorithm: the file-name rule (1 file name,
    // 2 base name, 3 similar names, other values match nothing).
    qint32 visualSimilarity = 0;
    qint32 timeBetweenPhotos = 1;      // seconds; below 1 the capture-time test is off
    qint32 gpsDistance = 0;            // metres; below 1 the position test is off
    qint32 kind = -1;                  // 1 duplicates, 2 to 4 approximate
    qint32 dimensionMode = 2;          // 1 equal size, 2 equal aspect ratio, other values no test
    qint32 source = -1;                // 1: the photos below; anything else fails with 1025
    bool reservedFlag1 = true;         // carried, read by no step
    qint32 reservedInt1 = 5;           // carried, read by no step
    bool reservedFlag2 = false;        // carried, read by no step
    qint32 threadCount = 1;            // maximum threads of each pool a run creates
    qint32 orbFeatures = 16;           // ORB features requested per photo
    qint32 reservedInt2 = 2;           // carried, read by no step
    HXRef<KVPhotosResult> photos;      // the photos to analyse, in the set's order
    // Capture-date units per second: the approximate algorithm allows timeBetweenPhotos x
    // timeScale units between two photos, the duplicates algorithm timeScale units.
    qint64 timeScale = 1;

    // The record of an id in photos, borrowed: 1006 without a photo set, 1016 for an unknown id
    // (both logged).
    int photoInfo(const QString& inId, KVPhotoInfo** outPhoto) const;
};
