#include "KVViewDevelop.h"

#include "Looks/KVPaneLooks.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexPane.h"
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

    mPaneLooks = new KVPaneLooks;
    auto* pane = new HalvexPane(nullptr);
    pane->setSelectable(false);
    pane->setMoveable(false);
    pane->setBody(mPaneLooks);
    pane->setOverflowMenuVisible(true);
    mPanes->addPane(pane);
    mPaneLooks->setHeaderName(tr("Looks"));
    mPaneLooks->setExpanded(true);
}

KVViewDevelop::~KVViewDevelop() = default;

int KVViewDevelop::initialize()
{
    // The auto-develop pane comes before the looks pane once it is here.
    const int status = mPaneLooks->initialize();
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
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
