/*
 * Remembers the host that auto develop serves and turns the inference service's manifests into a
 * list of methods. The two halves are independent: building the list does not read the registered
 * host.
 */
#include "HXCoreStackAutoDevelop.h"

#include "HXCore/HXStatus.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<const IHXHostConfig*> sHost{nullptr};
}

int HXCoreStackAutoDevelop::registerModel(const IHXHostConfig* inHost)
{
    if (!inHost)
        return kHXStatusBadInput;
    // The host sits in an atomic pointer, so registration and lookup need no lock; a later
    // registration replaces the earlier one.
    sHost = inHost;
    return kHXStatusOK;
}

const IHXHostConfig* HXCoreStackAutoDevelop::registeredHost()
{
    return sHost.load();
}

QList<HXCoreStackAutoDevelopMethod> HXCoreStackAutoDevelop::methods()
{
    QVector<HXCoreMLManifest> manifests;
    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    // A stopped service and a failed query both give an empty list, the same answer as having no
    // models.
    if (!service->isRunning() || service->manifestsForProblem(kHXCoreMLProblemAutoDevelop, &manifests) != kHXStatusOK)
        return {};
    std::reverse(manifests.begin(), manifests.end());   // ascending versions, newest first wanted
    QList<HXCoreStackAutoDevelopMethod> methods;
    for (const HXCoreMLManifest& manifest : std::as_const(manifests)) {
        CFStringRef name = nullptr;
        manifest.problemInfo(kHXCoreMLProblemAutoDevelop, nullptr, &name);
        methods.append({HXCFStringGetQString(name), HXCFStringGetQString(manifest.modelID())});
    }
    return methods;
}
