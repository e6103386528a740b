/*
 * Builds the pane around the looks grid and links it to the look controller. A click in the grid
 * goes by signal straight to KVLookCtrlr::applyLook, while the controller's signals for learned,
 * deleted, renamed and imported looks come back to reload, which resets the grid's model. Adding
 * and importing are only started here; the grid changes when the matching signal arrives. The grid
 * stays empty until initialize has handed the controller to the model.
 */
#include "KVPaneLooks.h"

#include "KVLearnNewLookDlg.h"
#include "KVLookCtrlr.h"
#include "KVLooksModel.h"
#include "KVLooksView.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/MainWindow/KVMenuView.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HXWidgetsLoadImage.h"
#include "HXWidgets/HalvexSubPane.h"
#include "HXWidgets/HalvexToolButton.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

void KVPaneLooks::Form::setupUi(QWidget* inPane)
{
    if (inPane->objectName().isEmpty())
        inPane->setObjectName(QStringLiteral("KVPaneLooks"));
    inPane->resize(446, 279);
    inPane->setWindowTitle(KVPaneLooks::tr("Looks"));
    verticalLayout = new QVBoxLayout(inPane);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    mPane = new HalvexSubPane(inPane);
    mPane->setObjectName(QStringLiteral("mPane"));
    mPane->setLastPane(true);
    mPane->setBodyIndentationLevel(0);
    mPane->setHeaderTitle(QString());
    mControls = new QWidget(mPane);
    mControls->setObjectName(QStringLiteral("mControls"));
    verticalLayout_2 = new QVBoxLayout(mControls);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(2);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    mTableViewLooks = new KVLooksView(mControls);
    mTableViewLooks->setObjectName(QStringLiteral("mTableViewLooks"));
    // KVLooksView::minimumSizeHint takes its height from sizeHint, which under this policy follows
    // the table's contents, so the pane grows with the number of rows.
    mTableViewLooks->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    mTableViewLooks->setAutoScroll(false);
    // The hidden headers still lay out the grid: KVLooksView::sizeCells sets the cell size through
    // their sections.
    mTableViewLooks->horizontalHeader()->setVisible(false);
    mTableViewLooks->verticalHeader()->setVisible(false);
    verticalLayout_2->addWidget(mTableViewLooks);
    mPane->setControls(mControls);
    verticalLayout->addWidget(mPane);
}

KVPaneLooks::KVPaneLooks(QWidget* inParent) : HalvexPaneControlsWidget(inParent)
{
    mForm.setupUi(this);
    setOverflowMenuVisible(true);
    setOnOffVisible(false);
}

KVPaneLooks::~KVPaneLooks() = default;

// Call it once: the connections are not unique ones, so a second call would make one click apply
// the look twice. KVCtrlr::startupSteps creates the look controller after constructing the main
// window, so the pointer is fetched here and not in the constructor.
int KVPaneLooks::initialize()
{
    mLookCtrlr = gKVCtrlr.mLookCtrlr;
    if (mLookCtrlr) {
        connect(mLookCtrlr, &KVLookCtrlr::didLearnNewLook, this, &KVPaneLooks::reload);
        connect(mLookCtrlr, &KVLookCtrlr::didDeleteLook, this, &KVPaneLooks::reload);
        connect(mLookCtrlr, &KVLookCtrlr::didRenameLook, this, &KVPaneLooks::reload);
        connect(mLookCtrlr, &KVLookCtrlr::didImportLooks, this, &KVPaneLooks::reload);
        connect(mForm.mTableViewLooks, &KVLooksView::didSelectLook, mLookCtrlr, &KVLookCtrlr::applyLook);
    }
    // The model needs the controller before the reload, since it reports no rows without one. A
    // null controller is accepted and leaves an empty grid.
    mForm.mTableViewLooks->looksModel()->setLookCtrlr(mLookCtrlr);
    reload();
    return kHXStatusOK;
}

void KVPaneLooks::reload()
{
    mForm.mTableViewLooks->looksModel()->reload();
}

// The header is returned without a parent, so the caller has to take ownership; the button and
// layout go with it.
QWidget* KVPaneLooks::createHeader()
{
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* shop = new HalvexToolButton(header);
    shop->setObjectName(QStringLiteral("mButtonShopLooks"));
    shop->setIconOnOffPixmap(HXWidgetsLoadImage(QStringLiteral(":/Kavora/ShopLooks.png")));
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // setSizePolicy replaces the whole policy, so the button's retain-size flag is copied over
    // first to keep it.
    policy.setRetainSizeWhenHidden(shop->sizePolicy().retainSizeWhenHidden());
    shop->setSizePolicy(policy);
    shop->setIconSize(QSize(20, 20));
    shop->setPopupMode(QToolButton::InstantPopup);
    shop->setToolTip(tr("Find More Looks Online..."));
    shop->setCheckable(false);
    connect(shop, &QToolButton::clicked, this, &KVPaneLooks::onFindMoreLooks);
    layout->addWidget(shop);
    return header;
}

void KVPaneLooks::populateOverflowMenu(QMenu* inMenu)
{
    // The base class adds its entries first, so the look commands follow them. The actions belong
    // to the menu, and their connections end with it.
    HalvexPaneControlsWidget::populateOverflowMenu(inMenu);
    connect(inMenu->addAction(tr("Add Look...")), &QAction::triggered, this, &KVPaneLooks::onAddLook);
    connect(inMenu->addAction(tr("Import Look...")), &QAction::triggered, this, &KVPaneLooks::onImportLooks);
    connect(inMenu->addAction(tr("Find More Looks Online...")), &QAction::triggered, this, &KVPaneLooks::onFindMoreLooks);
}

// Blocks in the modal dialog, then starts learning with the values read from its form, which lives
// as long as the local dialog. Cancelling changes nothing.
void KVPaneLooks::onAddLook()
{
    if (!mLookCtrlr)
        return;
    KVLearnNewLookDlg dialog(gKVCtrlr.mMainWindow);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int status =
        mLookCtrlr->learnLook(dialog.form().lookName(), dialog.form().learnFrom(), dialog.form().adjustBasics());
    // A failure to start is only logged; the user gets no message from here.
    if (HXStatusIsFailure(status))
        HX_LOG_STATUS(status);
}

void KVPaneLooks::onImportLooks()
{
    if (mLookCtrlr)
        mLookCtrlr->importLooks();
}

void KVPaneLooks::onFindMoreLooks()
{
    QDesktopServices::openUrl(KVMenuView::findMoreLooksUrl());
}
