#pragma once

#include <QAbstractItemModel>
#include <QImage>
#include <QSize>

#include <vector>

class QItemSelectionModel;

// The faces of the target photo laid out as a table of N columns (1 to 3): face i sits at row
// i / N, column i % N; the last row may have empty cells. The images stay at the size they
// came in and are scaled to the cell as they are painted. GUI thread only.
class KVFacesModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int kMinColumns = 1;
    static constexpr int kMaxColumns = 3;

    KVFacesModel();
    ~KVFacesModel() override;

    QItemSelectionModel* selectionModel() const { return mSelectionModel; }

    // Kept within 1 to 3, since the model and its view divide by it.
    void setColumnCount(int inCount);
    int faceColumnCount() const { return mColumnCount; }
    // Resets the model after the faces or the column count changed, and says so.
    void reload();

    QModelIndex index(int inRow, int inColumn, const QModelIndex& inParent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& inIndex) const override;
    int rowCount(const QModelIndex& inParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& inParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& inIndex, int inRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& inIndex) const override;

    QSize mCellSize{-1, -1};        // the view's cell, once it has laid out its sections
    std::vector<QImage> mFaces;     // in the order they came

signals:
    void didReload();

private:
    // The face shown at the index, or -1 for an empty cell.
    int faceAt(const QModelIndex& inIndex) const;

    QItemSelectionModel* mSelectionModel;   // owned (its parent is this model)
    int mColumnCount = 1;
};
