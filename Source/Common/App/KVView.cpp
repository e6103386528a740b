/*
 * Gives tab views their common defaults: an activation that reports success without doing
 * anything, and a helper that puts a controls widget into a fixed pane of a stack.
 */
#include "KVView.h"

#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexPane.h"
#include "HXWidgets/HalvexPaneControlsWidget.h"
#include "HXWidgets/HalvexPanes.h"

KVView::KVView(QWidget* inParent) : QWidget(inParent) {}

KVView::~KVView() = default;

int KVView::activateModule()
{
    return kHXStatusOK;
}

// ioPanes and inBody must not be null.
HalvexPane* KVView::addFixedPane(HalvexPanes* ioPanes, HalvexPaneControlsWidget* inBody, const QString& inHeaderName,
                                 bool inOverflowMenu)
{
    auto* pane = new HalvexPane(nullptr);
    pane->setSelectable(false);
    pane->setMoveable(false);
    pane->setBody(inBody);
    pane->setOverflowMenuVisible(inOverflowMenu);
    ioPanes->addPane(pane);
    inBody->setHeaderName(inHeaderName);
    inBody->setExpanded(true);
    return pane;
}
