#pragma once

#include <QTableView>

class KVLooksModel;

// The grid of look tiles: three square cells filling the width. A left click on a tile asks
// for that look to be applied (didSelectLook), and the tile is deselected 200 ms later; the
// context menu carries the commands on one look and Import Look. GUI thread.
class KVLooksView : public QTableView {
    Q_OBJECT
public:
    // How long a clicked tile stays selected.
    static constexpr int kSelectionLifeMs = 200;

    explicit KVLooksView(QWidget* inParent = nullptr);
    ~KVLooksView() override;

    KVLooksModel* looksModel() const { return mModel; }

    // As high as every row of tiles: a scrolling stack of panes squeezes its panes down to
    // their minimum, and the grid must not be cut off there.
    QSize minimumSizeHint() const override;

signals:
    void didSelectLook(QString inLookName);

protected slots:
    void onCurrentIndexChanged(const QModelIndex& inIndex);

protected:
    // The mouse buttons held now (tests script them).
    virtual Qt::MouseButtons pressedButtons() const;
    void contextMenuEvent(QContextMenuEvent* inEvent) override;
    void showEvent(QShowEvent* inEvent) override;
    void resizeEvent(QResizeEvent* inEvent) override;

private:
    void sizeCells();
    void clearSelectionLater();
    // The Update Look command: the dialog, then the controller.
    void updateLook(const QString& inName);

    KVLooksModel* mModel;
};
