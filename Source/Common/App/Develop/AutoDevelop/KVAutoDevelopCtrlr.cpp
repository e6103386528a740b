#include "KVAutoDevelopCtrlr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXCoreFoundation/HXCoreFoundation.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"

namespace {

// Fetched once per process: the model registry does not change while the program runs.
int gAutoDevelopModelVersion = -1;

} // namespace

// The develop record of the target photo (and with it every command below that acts on it)
// arrives with the auto-develop feature. Until then there is never a current record, so the
// commands do what they do without a target photo: nothing.

KVAutoDevelopCtrlr::KVAutoDevelopCtrlr() : QObject(nullptr) {}

KVAutoDevelopCtrlr::~KVAutoDevelopCtrlr() = default;

int KVAutoDevelopCtrlr::initialize()
{
    if (gAutoDevelopModelVersion >= 0)
        return kHXStatusOK;
    HXCoreMLInferenceService* service = HXCoreMLInferenceService::sharedInstance();
    int version = -1;
    const int status = service->latestVersionForProblem(CFSTR("auto-develop-acr"), &version);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    gAutoDevelopModelVersion = version;
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::autoDevelopModelVersion()
{
    return gAutoDevelopModelVersion;
}

int KVAutoDevelopCtrlr::setTargetPhoto(const KVTargetPhotoChangedMsg& inMsg)
{
    // Without develop records the target photo has none: it stays absent, and the panes are
    // told about the change all the same.
    emit targetPhotoDidChange(inMsg.photo_id);
    HX_LOG_STATUS(kHXStatusNotSupported);
    return kHXStatusNotSupported;
}

void KVAutoDevelopCtrlr::updateTargetPhotoSettings(const KVTargetPhotoSettingsChangedMsg& inMsg)
{
    // Only a current record takes the reported settings; there is none yet.
    Q_UNUSED(inMsg);
}

bool KVAutoDevelopCtrlr::currentRecordFlags(bool& outAutoTone, bool& outAutoWB, bool& outBlackAndWhite) const
{
    outAutoTone = false;
    outAutoWB = false;
    outBlackAndWhite = false;
    return false;
}

int KVAutoDevelopCtrlr::toggleAutoTone()
{
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::toggleAutoWB()
{
    return kHXStatusOK;
}

void KVAutoDevelopCtrlr::toggleBlackAndWhite() {}

void KVAutoDevelopCtrlr::syncSettings() {}

void KVAutoDevelopCtrlr::resetPhoto() {}
