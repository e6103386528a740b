/*
 * Stacks the Culling and Faces panes and ties them to the cull controller. The constructor only
 * builds the widgets; initialize makes the connections and hands over the stored column count and
 * the pane's state. After that, showing the tab marks it visible and asks for faces, and hiding it
 * clears both.
 */
#include "KVViewCull.h"

#include "KVCullCtrlr.h"
#include "KVFacesModel.h"
#include "KVFacesView.h"
#include "KVPaneCulling.h"
#include "KVPaneFaces.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexPanes.h"

#include <QVBoxLayout>

KVViewCull::KVViewCull() : KVView(nullptr)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("KVViewCull"));
    resize(400, 300);
    setWindowTitle(tr("Form"));
    mLayout = new QVBoxLayout(this);
    mLayout->setSpacing(6);
    mLayout->setContentsMargins(0, 0, 0, 0);

    mPanes = new HalvexPanes(nullptr);
    mPanes->setSizeLastPaneToBottom(true);
    mPanes->setPreferences(KVSettings::sharedInstance());
    mLayout->addWidget(mPanes);

    mPaneCulling = new KVPaneCulling;
    addFixedPane(mPanes, mPaneCulling, tr("Culling"), false);
    mPaneFaces = new KVPaneFaces;
    addFixedPane(mPanes, mPaneFaces, tr("Faces"), true);
}

KVViewCull::~KVViewCull() = default;

int KVViewCull::initialize()
{
    // Runs first: if it fails, the Faces pane is left unconnected.
    const int status = mPaneCulling->initialize();
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    KVCullCtrlr* ctrlr = gKVCtrlr.mCullCtrlr;
    if (ctrlr)
        connect(ctrlr, &KVCullCtrlr::newFaces, mPaneFaces, &KVPaneFaces::onNewFaces);
    connect(mPaneFaces, &HalvexPaneControlsWidget::expandedChanged, mPaneFaces, &KVPaneFaces::onExpandedChanged);

    KVFacesView* faces = mPaneFaces->form().mTableView;
    // Goes to the model and not through KVPaneFaces::setColumnCount, which would write the setting
    // just read back to the store.
    faces->facesModel()->setColumnCount(KVSettings::sharedInstance()->faceColumnCount());
    faces->layoutSections();
    faces->facesModel()->reload();

    // expandedChanged reports only later changes, so the state the pane has now is passed on once
    // by hand.
    if (ctrlr)
        ctrlr->setFacesPaneActive(mPaneFaces->isExpanded());
    return kHXStatusOK;
}

void KVViewCull::showEvent(QShowEvent* inEvent)
{
    KVView::showEvent(inEvent);
    KVCullCtrlr* ctrlr = gKVCtrlr.mCullCtrlr;
    if (!ctrlr)
        return;
    ctrlr->mCullViewVisible = true;
    if (ctrlr->mPluginAPI) {
        // A failed refresh is only logged; the tab shows anyway.
        const int status = ctrlr->refreshFaces();
        if (HXStatusIsFailure(status))
            HX_LOG_STATUS(status);
    }
}

void KVViewCull::hideEvent(QHideEvent* inEvent)
{
    KVView::hideEvent(inEvent);
    KVCullCtrlr* ctrlr = gKVCtrlr.mCullCtrlr;
    if (!ctrlr)
        return;
    ctrlr->mCullViewVisible = false;
    // The empty list reaches KVPaneFaces::onNewFaces, which drops the images and shows the label.
    emit ctrlr->newFaces({});
}
