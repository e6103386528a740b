#pragma once

#include <QAbstractItemModel>

class KVLookCtrlr;
class QItemSelectionModel;

// The looks as a grid of three columns over the look controller's sorted list: the look at
// position p sits at row p / 3, column p % 3. Display and tool tip: the look's name;
// decoration: its icon (the look file's thumbnail, else the built-in picture). The list is read
// on every query, so the model is reloaded whenever the controller changes it. GUI thread.
class KVLooksModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    // The picture of a look without a (readable) thumbnail.
    static const char* const kPlaceholderImage;   // ":/Kavora/HalvexTeam.png"

    explicit KVLooksModel(QObject* inParent = nullptr);
    ~KVLooksModel() override;

    void setLookCtrlr(KVLookCtrlr* inCtrlr) { mLookCtrlr = inCtrlr; }
    KVLookCtrlr* lookCtrlr() const { return mLookCtrlr; }
    // Owned by the model.
    QItemSelectionModel* selectionModel() const { return mSelectionModel; }

    // Resets the model and emits didReload.
    void reload();

    int rowCount(const QModelIndex& inParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& inParent = QModelIndex()) const override;
    QModelIndex index(int inRow, int inColumn, const QModelIndex& inParent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& inIndex) const override;
    QVariant data(const QModelIndex& inIndex, int inRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& inIndex) const override;

signals:
    void didReload();

private:
    // The position in the controller's list that the cell shows; -1 outside it.
    int positionOf(const QModelIndex& inIndex) const;
    QImage iconAt(int inPosition) const;

    KVLookCtrlr* mLookCtrlr = nullptr;   // borrowed
    QItemSelectionModel* mSelectionModel;
};
