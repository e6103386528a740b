#include "KVViewDevelop.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexPanes.h"

#include <QVBoxLayout>

namespace {

// KVPluginAPI::setModule's value for Lightroom's develop module.
const int kLightroomDevelopModule = 0;

} // namespace

KVViewDevelop::KVViewDevelop() : KVView(nullptr), mPanes(new HalvexPanes(nullptr))
{
    setObjectName(QStringLiteral("KVViewDevelop"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mPanes->setPreferences(KVSettings::sharedInstance());
    layout->addWidget(mPanes);
}

KVViewDevelop::~KVViewDevelop() = default;

int KVViewDevelop::initialize()
{
    // The auto-develop pane, then the looks pane, are initialised here as they arrive.
    return kHXStatusOK;
}

int KVViewDevelop::activateModule()
{
    KVPluginAPI* link = gKVCtrlr.mPluginAPI;
    if (!link || !link->isConnected())
        return kHXStatusOK;
    const int status = link->setModule(kLightroomDevelopModule);
    if (HXStatusIsFailure(status))
        HX_LOG_STATUS(status);
    return status;
}
