/*
 * Serves the looks held by KVLookCtrlr as table cells, keeping no copy of them: rowCount, data and
 * flags go back to the controller's list on each call. positionOf turns a cell into a list
 * position, and data and flags rely on its -1 for cells without a look. Icons are loaded on the
 * first request for the decoration role and then kept in the look's own entry, so they outlast a
 * model reset.
 */
#include "KVLooksModel.h"

#include "KVLookCtrlr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HXWidgetsLoadImage.h"

#include <QImage>
#include <QItemSelectionModel>

const char* const KVLooksModel::kPlaceholderImage = ":/Kavora/HalvexTeam.png";

KVLooksModel::KVLooksModel(QObject* inParent)
    : QAbstractItemModel(inParent), mSelectionModel(new QItemSelectionModel(this, this))
{
}

KVLooksModel::~KVLooksModel() = default;

void KVLooksModel::reload()
{
    // Nothing happens between the two calls because there is no cached state; the reset only makes
    // views and the selection model drop their old indexes.
    beginResetModel();
    endResetModel();
    emit didReload();
}

int KVLooksModel::rowCount(const QModelIndex& inParent) const
{
    if (!mLookCtrlr || inParent.isValid())
        return 0;
    const int looks = int(mLookCtrlr->looks().size());
    // Rounds up so that a partly filled last row counts: 7 looks give 7 / 3 + 1 = 3 rows, 6 give
    // 2.
    return looks / kColumns + (looks % kColumns ? 1 : 0);
}

int KVLooksModel::columnCount(const QModelIndex&) const
{
    return kColumns;
}

QModelIndex KVLooksModel::index(int inRow, int inColumn, const QModelIndex& inParent) const
{
    if (!mLookCtrlr || inParent.isValid() || inColumn < 0 || inColumn >= kColumns || inRow < 0
        || inRow > int(mLookCtrlr->looks().size()))
        return QModelIndex();
    return createIndex(inRow, inColumn);
}

QModelIndex KVLooksModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int KVLooksModel::positionOf(const QModelIndex& inIndex) const
{
    if (!mLookCtrlr || !inIndex.isValid())
        return -1;
    // With 7 looks, row 2 column 0 is position 6, the last look; row 2 column 1 gives 7 and so -1,
    // which leaves that cell empty and disabled.
    const int position = inIndex.row() * kColumns + inIndex.column();
    return position < int(mLookCtrlr->looks().size()) ? position : -1;
}

QVariant KVLooksModel::data(const QModelIndex& inIndex, int inRole) const
{
    const int position = positionOf(inIndex);
    if (position < 0)
        return QVariant();
    switch (inRole) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return mLookCtrlr->looks()[position]->name();
    case Qt::DecorationRole:
        return iconAt(position);
    default:
        return QVariant();
    }
}

Qt::ItemFlags KVLooksModel::flags(const QModelIndex& inIndex) const
{
    return positionOf(inIndex) < 0 ? Qt::NoItemFlags : Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QImage KVLooksModel::iconAt(int inPosition) const
{
    KVLookDBInfo* look = mLookCtrlr->looks()[inPosition].get();
    if (look->icon().isNull() && look->database() && look->database()->hasThumbnailImage()) {
        HXImageRef thumbnail = nullptr;
        const int status = look->database()->readThumbnailImageCopy(thumbnail);
        if (status != kHXStatusOK)
            HX_LOG_STATUS(status);
        else
            look->setIcon(HXImageGetQImage(thumbnail));
        HXImageRelease(thumbnail);
    }
    // Also reached after a failed read. Storing the placeholder in the look makes its icon
    // non-null, so later paints do not try the file again.
    if (look->icon().isNull())
        look->setIcon(HXWidgetsLoadImage(QString::fromLatin1(kPlaceholderImage)));
    return look->icon();
}
