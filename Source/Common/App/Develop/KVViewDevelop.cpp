/*
 * Builds the Develop tab and ties it to the host. The constructor creates the scrolling stack and
 * both panes, and initialize then starts the panes, so it relies on pointers the constructor has
 * set. Activating the tab switches the host's module, and hiding it clears the controller's target
 * photo.
 */
#include "KVViewDevelop.h"

#include "AutoDevelop/KVAutoDevelopCtrlr.h"
#include "AutoDevelop/KVPaneLAI.h"
#include "Looks/KVPaneLooks.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexPane.h"
#include "HXWidgets/HalvexPanes.h"
#include "HXWidgets/HalvexScrollArea.h"

#include <QHideEvent>
#include <QVBoxLayout>

namespace {

// KVPluginAPI::setModule's value for Lightroom's develop module.
const int kLightroomDevelopModule = 0;

} // namespace

KVViewDevelop::KVViewDevelop() : KVView(nullptr)
{
    // A name that is already set is kept.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("KVViewDevelop"));
    resize(400, 300);
    setWindowTitle(tr("Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);

    // The stack keeps its height: the last pane is not stretched to the bottom.
    mPanes = new HalvexPanes(nullptr);
    mPanes->setPreferences(KVSettings::sharedInstance());
    mScrollArea = new HalvexScrollArea(nullptr);
    mScrollArea->setWidget(mPanes);
    layout->addWidget(mScrollArea);

    mPaneLAI = new KVPaneLAI;
    // The panes are added in the order they appear in the stack, so Auto Develop AI comes before
    // Looks.
    addPane(mPaneLAI, tr("Auto Develop AI"));
    mPaneLooks = new KVPaneLooks;
    addPane(mPaneLooks, tr("Looks"));
}

KVViewDevelop::~KVViewDevelop() = default;

void KVViewDevelop::addPane(HalvexPaneControlsWidget* inBody, const QString& inHeaderName)
{
    addFixedPane(mPanes, inBody, inHeaderName, true);
}

int KVViewDevelop::initialize()
{
    // Stops at the first failure: if this pane fails, the Looks pane is left uninitialised and the
    // caller gets this status.
    int status = mPaneLAI->initialize();
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    status = mPaneLooks->initialize();
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    return kHXStatusOK;
}

int KVViewDevelop::activateModule()
{
    KVPluginAPI* link = gKVCtrlr.mPluginAPI;
    // Having no connection is not an error here: nothing is sent and the result is OK, so the tab
    // can be activated without the host.
    if (!link || !link->isConnected())
        return kHXStatusOK;
    const int status = link->setModule(kLightroomDevelopModule);
    HX_LOG_STATUS(status);
    return status;
}

// Runs whenever the widget is hidden, not just on a tab change. The controller may be null, in
// which case there is no target to clear.
void KVViewDevelop::hideEvent(QHideEvent* inEvent)
{
    KVView::hideEvent(inEvent);
    // The target photo comes back with the host's next report from its develop module.
    if (KVAutoDevelopCtrlr* ctrlr = gKVCtrlr.mAutoDevelopCtrlr)
        ctrlr->clearTargetPhoto();
}
