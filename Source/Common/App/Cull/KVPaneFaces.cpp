/*
 * Fills the Faces pane, which shows either a grid of face images or a "No Faces Found" label. Both
 * widgets sit in one vertical layout and trade places: the constructor shows the label, and
 * onNewFaces chooses again by whether its list is empty. A column choice goes from a menu action
 * through its slot to setColumnCount, which brings the model, the view and the stored setting into
 * line. Expanding or collapsing the pane is passed on to the cull controller, and a collapse also
 * drops the images.
 */
#include "KVPaneFaces.h"

#include "KVCullCtrlr.h"
#include "KVFacesModel.h"
#include "KVFacesView.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/Support/KVSettings.h"

#include "HXWidgets/HalvexFont.h"
#include "HXWidgets/HalvexLabel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QSpacerItem>
#include <QVBoxLayout>

void KVPaneFaces::Form::setupUi(QWidget* inPane)
{
    if (inPane->objectName().isEmpty())
        inPane->setObjectName(QStringLiteral("KVPaneFaces"));
    inPane->resize(394, 287);
    inPane->setWindowTitle(KVPaneFaces::tr("Faces"));

    verticalLayout = new QVBoxLayout(inPane);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    mTableView = new KVFacesView(inPane);
    mTableView->setObjectName(QStringLiteral("mTableView"));
    verticalLayout->addWidget(mTableView);

    mNoFacesFound = new QWidget(inPane);
    mNoFacesFound->setObjectName(QStringLiteral("mNoFacesFound"));
    mNoFacesFound->setMinimumSize(0, 50);
    verticalLayout_2 = new QVBoxLayout(mNoFacesFound);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    mNoFacesContainer = new QWidget(mNoFacesFound);
    mNoFacesContainer->setObjectName(QStringLiteral("mNoFacesContainer"));
    mNoFacesContainer->setMinimumSize(0, 50);
    horizontalLayout = new QHBoxLayout(mNoFacesContainer);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // The expanding spacers on both sides of the label share the spare width and so keep it
    // centred; the vertical one further down pushes it to the top.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mLabelNoFaces = new HalvexLabel(mNoFacesContainer);
    mLabelNoFaces->setObjectName(QStringLiteral("mLabelNoFaces"));
    mLabelNoFaces->setText(KVPaneFaces::tr("No Faces Found"));
    horizontalLayout->addWidget(mLabelNoFaces);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addWidget(mNoFacesContainer);
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout->addWidget(mNoFacesFound);
}

KVPaneFaces::KVPaneFaces() : HalvexPaneControlsWidget(nullptr), mForm(new Form)
{
    // Comes first, since the lines below reach into widgets that setupUi creates.
    mForm->setupUi(this);
    setOverflowMenuVisible(true);
    setOnOffVisible(false);
    mForm->mNoFacesFound->show();
    mForm->mTableView->hide();
    mForm->mLabelNoFaces->setFont(HalvexFont::extraLargeFont());
}

KVPaneFaces::~KVPaneFaces()
{
    // Frees only the struct of pointers. The widgets and layouts it names are children of the pane
    // and go with it.
    delete mForm;
}

void KVPaneFaces::setColumnCount(int inCount)
{
    KVFacesModel* model = mForm->mTableView->facesModel();
    model->setColumnCount(inCount);
    mForm->mTableView->layoutSections();
    model->reload();
    // Stores the count the model reports, not inCount, so that the setting agrees with what is on
    // screen.
    KVSettings::sharedInstance()->setFaceColumnCount(model->faceColumnCount());
}

void KVPaneFaces::populateOverflowMenu(QMenu* inMenu)
{
    HalvexPaneControlsWidget::populateOverflowMenu(inMenu);
    const int stored = KVSettings::sharedInstance()->faceColumnCount();
    const struct { QString text; void (KVPaneFaces::*slot)(); } choices[] = {
        {tr("One Column"), &KVPaneFaces::onSingleColumn},
        {tr("Two Columns"), &KVPaneFaces::onTwoColumns},
        {tr("Three Columns"), &KVPaneFaces::onThreeColumns}};
    // Counts from 1 so that a position equals its number of columns: with 2 stored, only "Two
    // Columns" is checked.
    int position = 1;
    for (const auto& choice : choices) {
        QAction* action = inMenu->addAction(choice.text);
        action->setCheckable(true);
        action->setChecked(position == stored);
        connect(action, &QAction::triggered, this, choice.slot);
        ++position;
    }
}

void KVPaneFaces::onNewFaces(std::vector<QImage> inFaces)
{
    KVFacesModel* model = mForm->mTableView->facesModel();
    // Has to be read before the move below, after which the content of inFaces can't be relied on.
    const bool none = inFaces.empty();
    model->mFaces = std::move(inFaces);
    // mFaces is written directly, so the model must be reloaded for the view to learn of the new
    // images.
    model->reload();
    mForm->mNoFacesFound->setVisible(none);
    mForm->mTableView->setVisible(!none);
}

void KVPaneFaces::onSingleColumn()
{
    setColumnCount(1);
}

void KVPaneFaces::onTwoColumns()
{
    setColumnCount(2);
}

void KVPaneFaces::onThreeColumns()
{
    setColumnCount(3);
}

void KVPaneFaces::onExpandedChanged(bool inExpanded)
{
    // The controller may be null; the images are dropped on a collapse all the same.
    if (KVCullCtrlr* ctrlr = gKVCtrlr.mCullCtrlr)
        ctrlr->setFacesPaneActive(inExpanded);
    if (!inExpanded) {
        KVFacesModel* model = mForm->mTableView->facesModel();
        model->mFaces.clear();
        model->reload();
    }
}
