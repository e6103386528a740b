#pragma once

#include "HXCore/HXProduct.h"
#include "HXQtCore/Graphics/HXCoreGraphicsDeviceID.h"
#include "HXCoreMLInferenceJob.h"
#include "HXCoreMLManifest.h"
#include "IHXCoreMLFeatureProvider.h"

#include <QtGlobal>
#include <QVector>

#include <memory>

// How the inference service runs. The process-wide default accelerator is what start-up
// chooses from the settings; new parameters start from it.
class HXCoreMLConfigureParams {
public:
    HXCoreMLConfigureParams();

    // Thread-safe; the library's default is the CPU (all zero).
    static void setDefaultAccelerator(const HXCoreGraphicsDeviceID& inAccelerator);
    static HXCoreGraphicsDeviceID defaultAccelerator();

    HXCoreGraphicsDeviceID mAccelerator;
    int mThreadCount = 0;   // service threads for scheduleJob; 0: the processor count
};

// Runs ML models on feature providers. One per process (sharedInstance); start-up starts it
// with the product handle and shut-down stops it. Models are found in a registry of manifests
// by problem and version; the registry holds the built-in models while the service runs, and
// registerManifest adds others (tests register scripted models this way). Every call may come
// from any thread.
class HXCoreMLInferenceService {
public:
    static HXCoreMLInferenceService* sharedInstance();   // borrowed

    // Records the accelerator and the thread count; the thread count applies from the next
    // startup. Only the CPU is implemented: another accelerator is recorded and logged, and the
    // models run on the CPU.
    int configure(const HXCoreMLConfigureParams& inParams);
    HXCoreGraphicsDeviceID accelerator() const;

    // Registers the built-in models and starts the service threads. Starting a running service
    // does nothing. Without configure, the default accelerator is used.
    int startup(HXProductRef inProduct);
    // Empties the queue (each queued job's callback runs with kHXStatusCancelled on a service
    // thread), lets running jobs finish, joins the service threads and empties the registry.
    // Must not be called from a done callback.
    void shutdown();
    bool isRunning() const;
    int threadCount() const;   // service threads while running, else 0

    // kHXStatusBadInput for a manifest without model id or problem, or one whose model id or
    // (problem, version) pair is already registered.
    int registerManifest(const HXCoreMLManifest& inManifest);
    int unregisterManifest(CFStringRef inModelID);

    // Lookups by problem; kHXStatusNotFound when no registered model serves it (at that version).
    // Returned strings are interned and stay valid for the life of the process. Null outputs
    // are skipped.
    int modelIDForProblem(CFStringRef inProblem, int inVersion, CFStringRef* outModelID) const;
    int latestModelInfoForProblem(CFStringRef inProblem, int* outVersion, CFStringRef* outModelID) const;
    int latestVersionForProblem(CFStringRef inProblem, int* outVersion) const;
    // The manifests in ascending version order for the problem; empty on failure.
    int manifestsForProblem(CFStringRef inProblem, QVector<HXCoreMLManifest>* outManifests) const;

    // Runs the job on the calling thread and returns its status; on 0 the provider holds the
    // outputs. The done callback is not called.
    int scheduleJobSync(HXCoreMLInferenceJob* inJob);
    // Queues a copy of the job. On 0 the done callback (if any) is called exactly once on a
    // service thread, after which the service drops its references to the job and provider.
    // On failure nothing is queued and no callback follows.
    int scheduleJob(HXCoreMLInferenceJob* inJob);

    HXCoreMLInferenceService(const HXCoreMLInferenceService&) = delete;
    HXCoreMLInferenceService& operator=(const HXCoreMLInferenceService&) = delete;

private:
    HXCoreMLInferenceService();
    ~HXCoreMLInferenceService();

    struct Impl;
    std::unique_ptr<Impl> mImpl;
};
