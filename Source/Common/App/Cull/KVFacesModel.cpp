/*
 * Presents a flat list of face images as a table and scales each one when the view asks for its
 * decoration. The owner fills mFaces and sets the column count, then calls reload, because neither
 * change tells the views anything by itself. Row and column are turned back into a list position
 * by faceAt, on which data and flags both rely.
 */
#include "KVFacesModel.h"

#include "HXWidgets/HXDpiUtils.h"
#include "HXWidgets/HalvexFont.h"

#include <QItemSelectionModel>

#include <algorithm>

KVFacesModel::KVFacesModel() : QAbstractItemModel(nullptr), mSelectionModel(new QItemSelectionModel(this, this)) {}

KVFacesModel::~KVFacesModel() = default;

void KVFacesModel::setColumnCount(int inCount)
{
    // Changes the shape without a reset, so reload has to follow.
    mColumnCount = std::clamp(inCount, kMinColumns, kMaxColumns);
}

void KVFacesModel::reload()
{
    beginResetModel();
    endResetModel();
    emit didReload();
}

int KVFacesModel::faceAt(const QModelIndex& inIndex) const
{
    if (!inIndex.isValid())
        return -1;
    // With 3 columns, row 1 column 2 is face 5; if there are only 5 faces, that cell is empty and
    // gives -1.
    const size_t face = size_t(inIndex.row()) * size_t(mColumnCount) + size_t(inIndex.column());
    return face < mFaces.size() ? int(face) : -1;
}

QModelIndex KVFacesModel::index(int inRow, int inColumn, const QModelIndex& inParent) const
{
    if (inParent.isValid() || inRow < 0 || inColumn < 0 || size_t(inRow) >= mFaces.size() || inColumn >= mColumnCount)
        return QModelIndex();
    return createIndex(inRow, inColumn);
}

QModelIndex KVFacesModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int KVFacesModel::rowCount(const QModelIndex& inParent) const
{
    if (inParent.isValid())
        return 0;
    // Rounds up: 7 faces in 3 columns give (7 + 2) / 3 = 3 rows, and no faces give 0.
    return int((mFaces.size() + size_t(mColumnCount) - 1) / size_t(mColumnCount));
}

int KVFacesModel::columnCount(const QModelIndex&) const
{
    return mColumnCount;
}

QVariant KVFacesModel::data(const QModelIndex& inIndex, int inRole) const
{
    const int face = faceAt(inIndex);
    if (face < 0)
        return QVariant();
    switch (inRole) {
    case Qt::DisplayRole:
        return QString();
    case Qt::DecorationRole: {
        const QImage& image = mFaces[size_t(face)];
        // Before the view has laid out its cells there is no size to scale to.
        if (!mCellSize.isValid() || mCellSize.isEmpty() || image.isNull())
            return image;
        const int ratio = HXDpiUtils::devicePixelRatio();
        // Scaled to device pixels: a cell of 100 at ratio 2 gets up to 200 pixels a side, and the
        // ratio set next makes it paint at 100 again.
        QImage scaled = image.scaled(mCellSize * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        return scaled;
    }
    case Qt::ToolTipRole:
        return tr("Face");
    case Qt::FontRole: {
        if (inIndex.row() != 0)
            return QVariant();
        QFont font = HalvexFont::mainFont();
        font.setItalic(true);
        return font;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft);
    default:
        return QVariant();
    }
}

Qt::ItemFlags KVFacesModel::flags(const QModelIndex& inIndex) const
{
    // Empty cells of the last row can be neither selected nor enabled.
    if (faceAt(inIndex) < 0)
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
