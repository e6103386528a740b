/*
 * Gates one model evaluation: it checks the model against the provider's problem and the progress
 * for cancellation, claims the provider through an atomic flag, then runs evaluate() and passes
 * its status back.
 */
#include "IHXCoreMLFeatureProvider.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

int IHXCoreMLFeatureProvider::run(const HXCoreMLModelInfo& inModel, HXProgressRef inProgress)
{
    if (CFStringRef wanted = problem()) {
        if (!inModel.manifest.problemInfo(wanted, nullptr, nullptr)) {
            HXLog(HXLogLevel::Warning, QStringLiteral("IHXCoreMLFeatureProvider: model \"%1\" does not serve \"%2\"")
                                           .arg(HXCFStringGetQString(inModel.modelID), HXCFStringGetQString(wanted)));
            HX_LOG_STATUS(kHXStatusBadInput);
            return kHXStatusBadInput;
        }
    }
    if (inProgress && inProgress->isCancelled())
        return kHXStatusCancelled;

    // Outputs live in the provider, so two evaluations at once would overwrite each other.
    if (mEvaluating.exchange(true)) {
        HXLog(HXLogLevel::Warning, QStringLiteral("IHXCoreMLFeatureProvider: provider is already being evaluated"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const int status = evaluate(inModel, inProgress);
    // Only the call that set the flag gets here; a refused second call returns above without
    // clearing it, so the running evaluation keeps its claim.
    mEvaluating.store(false);
    HX_LOG_STATUS(status);
    return status;
}
