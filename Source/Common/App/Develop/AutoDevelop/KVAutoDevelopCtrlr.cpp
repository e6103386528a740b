#include "KVAutoDevelopCtrlr.h"

#include "KVComputeLAI.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

// The develop record of the target photo (and with it every command below that acts on it)
// arrives with the auto-develop feature. Until then there is never a current record, so the
// commands do what they do without a target photo: nothing.

KVAutoDevelopCtrlr::KVAutoDevelopCtrlr() : QObject(nullptr) {}

KVAutoDevelopCtrlr::~KVAutoDevelopCtrlr() = default;

int KVAutoDevelopCtrlr::initialize()
{
    HX_CHECK(KVComputeLAI::initializeModelVersion());
    return kHXStatusOK;
}

int KVAutoDevelopCtrlr::autoDevelopModelVersion()
{
    return gAutoDevelopModelVersion.load();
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
