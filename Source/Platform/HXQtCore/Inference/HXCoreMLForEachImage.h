#pragma once

#include "HXCore/HXProgress.h"

#include <functional>

// Runs inEvaluate (image index -> status) for the indices 0 .. inCount - 1 on up to inThreads
// threads (the calling thread among them; 0 or 1: the calling thread alone). Returns 0, the
// first failure in index order, or kHXStatusCancelled once inProgress (may be null) is
// cancelled; after a failure or a cancel no further index is started.
int HXCoreMLForEachImage(int inCount, int inThreads, HXProgressRef inProgress,
                         const std::function<int(int inIndex)>& inEvaluate);
