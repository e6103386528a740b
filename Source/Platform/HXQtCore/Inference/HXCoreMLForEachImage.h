#pragma once

#include "HXCore/HXImage.h"
#include "HXCore/HXProgress.h"

#include <QImage>

#include <functional>

// The evaluation loop of the image providers: inAnalyse (index, pixels) for the images 0 ..
// inCount - 1, whose handles inImageAt gives, on up to inThreads threads (the calling thread
// among them; 0 or 1: the calling thread alone). An image without pixels is
// kHXStatusBadInput and an OpenCV exception kHXStatusOpenCVFailure, each logged under inWho.
// Returns 0, the first failure in index order, or kHXStatusCancelled once inProgress (may be
// null) is cancelled; after a failure or a cancel no further image is started.
int HXCoreMLForEachImage(int inCount, int inThreads, HXProgressRef inProgress, const char* inWho,
                         const std::function<HXImageRef(int inIndex)>& inImageAt,
                         const std::function<void(int inIndex, const QImage& inPixels)>& inAnalyse);
