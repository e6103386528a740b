/*
 * Shows the faces model as a grid of square tiles without headers or grid lines. Resizing and
 * showing both run layoutSections, which derives the cell side from the viewport and passes it to
 * the model for scaling.
 */
#include "KVFacesView.h"

#include "KVFacesModel.h"

#include "Common/App/Develop/Looks/KVLooksViewDelegate.h"

#include "HXWidgets/HalvexFont.h"
#include "HXWidgets/HalvexStyleTheme.h"

#include <QHeaderView>

#include <algorithm>

KVFacesView::KVFacesView(QWidget* inParent) : QTableView(inParent), mModel(new KVFacesModel)
{
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    // The columns always fill the width exactly; only the rows scroll.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette colours = palette();
    colours.setBrush(QPalette::Base, QBrush(HalvexStyleTheme::instance()->paneBackgroundColor(0)));
    setPalette(colours);
    setModel(mModel);
    // Must follow setModel, which installs a selection model of its own that this call replaces.
    setSelectionModel(mModel->selectionModel());
    setFont(HalvexFont::mainFont());
    setItemDelegate(new KVLooksViewDelegate(this));
    layoutSections();
}

KVFacesView::~KVFacesView()
{
    // The base class destructor runs after this body, so the view lets go of the model before it
    // is deleted.
    setModel(nullptr);
    delete mModel;
}

void KVFacesView::layoutSections()
{
    // At least 1, even while the viewport has no width yet; a width of 300 over 3 columns gives
    // 100.
    const int side = std::max(1, viewport()->width() / std::max(1, mModel->columnCount()));
    for (QHeaderView* header : {verticalHeader(), horizontalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setMinimumSectionSize(side);
        header->setDefaultSectionSize(side);
        header->hide();
    }
    mModel->mCellSize = QSize(side, side);
}

void KVFacesView::resizeEvent(QResizeEvent* inEvent)
{
    QTableView::resizeEvent(inEvent);
    layoutSections();
}

void KVFacesView::showEvent(QShowEvent* inEvent)
{
    layoutSections();
    QTableView::showEvent(inEvent);
}
