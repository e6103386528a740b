#pragma once

#include "HXCoreMLFace.h"
#include "HXCoreMLFaceDetector.h"

#include "HXCore/CBaseCore.h"
#include "HXCore/HXImage.h"
#include "HXCore/HXProgress.h"

#include <functional>
#include <vector>

// Face detection over a list of images through the inference service: one inference job per
// image, each on a face-detection provider of its own, spread over up to inThreadCount threads
// of the leaf pool (HXLeafThreadPool), so callers on the global Qt pool may wait for it.
// Images are taken as sRGB, which is what the program decodes everything to.
//
// On 0, outFaces holds one face list per image, in image order. The first failure of any image
// is returned (logged); kHXStatusCancelled once inProgress is cancelled; outFaces is then
// emptied. kHXStatusServiceNotRunning while the inference service is not running,
// kHXStatusNotFound when it has no face-detection model. inPixelBudget: the pixels the detector
// scans at most (0: the provider's default).
int HXCoreMLFaceDetectionPipeline(const std::vector<HXImageRef>& inImages, int inThreadCount, HXProgressRef inProgress,
                                  int inFeature, std::vector<std::vector<HXCoreMLFace>>* outFaces,
                                  qint64 inPixelBudget = 0);

// Whether the pipeline can serve inFeature now (the service runs, has a face-detection model, and
// the provider has what the feature needs): 0, or the status a run would fail with (logged).
int HXCoreMLFaceDetectionPipelineCheck(int inFeature);

// The providers the pipeline makes, one per image; tests put a scripted detector in place of
// dlib's. An empty factory restores the built-in one. Returns the factory it replaced (empty
// for the built-in one). Set while no pipeline runs.
using HXCoreMLFaceDetectorFactory = std::function<HXRef<HXCoreMLFaceDetector>()>;
HXCoreMLFaceDetectorFactory HXCoreMLFaceDetectionPipelineSetDetectorFactory(HXCoreMLFaceDetectorFactory inFactory);
