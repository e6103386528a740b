#include "HXCoreMLInferenceJob.h"

#include "HXCoreMLManifest.h"

HXCoreMLInferenceJob::~HXCoreMLInferenceJob() = default;

void HXCoreMLInferenceJob::setModelID(CFStringRef inModelID)
{
    // Interned so that the id outlives whatever string the caller passed (the test tab releases
    // its own copy once the run is over).
    mModelID = inModelID ? HXCoreMLInternString(inModelID) : nullptr;
}

void HXCoreMLInferenceJob::setProvider(IHXCoreMLFeatureProvider* inProvider)
{
    mProvider = HXRef<IHXCoreMLFeatureProvider>::retain(inProvider);
}

void HXCoreMLInferenceJob::setProgress(HXProgressRef inProgress)
{
    mProgress = HXRef<HXProgress>::retain(inProgress);
}
