#include "KVLooksView.h"

#include "KVLookCtrlr.h"
#include "KVLooksModel.h"
#include "KVLooksViewDelegate.h"
#include "KVUpdateLookDlg.h"

#include "Common/App/KVCtrlr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexFont.h"
#include "HXWidgets/HalvexMenu.h"
#include "HXWidgets/HalvexStyleTheme.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>

KVLooksView::KVLooksView(QWidget* inParent) : QTableView(inParent), mModel(new KVLooksModel(this))
{
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, HalvexStyleTheme::instance()->paneBackgroundColor());
    setPalette(colours);
    setModel(mModel);
    setSelectionModel(mModel->selectionModel());
    setFont(HalvexFont::mainFont());
    connect(mModel->selectionModel(), &QItemSelectionModel::currentChanged, this, &KVLooksView::onCurrentIndexChanged);
    setItemDelegate(new KVLooksViewDelegate(this));
    // The view is as high as its rows: after a reload (the headers have taken the new rows by
    // then) the layouts above it must ask for its size again, or a new row stays cut off.
    connect(mModel, &QAbstractItemModel::modelReset, this, [this] { updateGeometry(); });
    sizeCells();
}

KVLooksView::~KVLooksView()
{
    // The model goes with the view; its selection model must not outlive it in the view.
    setModel(nullptr);
    delete mModel;
}

QSize KVLooksView::minimumSizeHint() const
{
    return QSize(QTableView::minimumSizeHint().width(), sizeHint().height());
}

void KVLooksView::sizeCells()
{
    const int side = viewport()->width() / KVLooksModel::kColumns;
    const bool changed = side != horizontalHeader()->defaultSectionSize();
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setMinimumSectionSize(side);
        header->setDefaultSectionSize(side);
    }
    // The rows' height follows the width.
    if (changed)
        updateGeometry();
}

void KVLooksView::showEvent(QShowEvent* inEvent)
{
    sizeCells();
    QTableView::showEvent(inEvent);
}

void KVLooksView::resizeEvent(QResizeEvent* inEvent)
{
    QTableView::resizeEvent(inEvent);
    sizeCells();
}

Qt::MouseButtons KVLooksView::pressedButtons() const
{
    return QGuiApplication::mouseButtons();
}

void KVLooksView::onCurrentIndexChanged(const QModelIndex& inIndex)
{
    // Only a click of the left button applies a look: not a keyboard move, not another button.
    if (pressedButtons() != Qt::LeftButton)
        return;
    if (inIndex.isValid())
        emit didSelectLook(mModel->data(inIndex, Qt::DisplayRole).toString());
    clearSelectionLater();
}

void KVLooksView::clearSelectionLater()
{
    QTimer::singleShot(kSelectionLifeMs, this, [this] {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    });
}

void KVLooksView::updateLook(const QString& inName)
{
    KVLookCtrlr* looks = mModel->lookCtrlr();
    if (!looks || looks->isLookBusy(inName))
        return;
    KVUpdateLookDlg dialog(gKVCtrlr.mMainWindow);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int status = looks->learnLook(inName, dialog.form().learnFrom(), dialog.form().adjustBasics());
    if (HXStatusIsFailure(status))
        HX_LOG_STATUS(status);
}

void KVLooksView::contextMenuEvent(QContextMenuEvent* inEvent)
{
    KVLookCtrlr* looks = mModel->lookCtrlr();
    const QString name = currentIndex().isValid() ? mModel->data(currentIndex(), Qt::DisplayRole).toString() : QString();
    HalvexMenu menu(this);
    // The commands take the name as it was when the menu opened.
    auto onLook = [&menu, &name, looks](const QString& inText, int (KVLookCtrlr::*inCommand)(const QString&)) {
        QAction* action = menu.addAction(inText);
        action->setEnabled(!name.isEmpty());
        QObject::connect(action, &QAction::triggered, &menu, [looks, name, inCommand] {
            if (looks)
                (looks->*inCommand)(name);
        });
    };
    onLook(tr("Set Icon"), &KVLookCtrlr::setLookIcon);
    QAction* update = menu.addAction(tr("Update Look..."));
    update->setEnabled(!name.isEmpty());
    connect(update, &QAction::triggered, &menu, [this, name] { updateLook(name); });
    onLook(tr("Rename Look..."), &KVLookCtrlr::renameLook);
    onLook(tr("Delete Look..."), &KVLookCtrlr::deleteLook);
    menu.addSeparator();
    onLook(tr("Export Look..."), &KVLookCtrlr::exportLook);
    QAction* import = menu.addAction(tr("Import Look..."));
    connect(import, &QAction::triggered, &menu, [looks] {
        if (looks)
            looks->importLooks();
    });
    menu.exec(inEvent->globalPos());
    // A new icon shows at once: the model reads each look's icon when painted.
    viewport()->update();
    clearSelectionLater();
}
