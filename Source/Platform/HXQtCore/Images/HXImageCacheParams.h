#pragma once

#include "HXQtCore/HXQtPath.h"

// Where an image cache keeps its store: a folder of its own (a LevelDB store, made when
// missing). Two caches opened on the same folder are the same cache.
struct HXImageCacheParams {
    HXQtPath storeFolder;
};
