#pragma once

#include <QTableView>

class KVFacesModel;

// The faces table: square cells that share the viewport's width between the model's columns,
// painted as tiles. Owns its model. GUI thread only.
class KVFacesView : public QTableView {
    Q_OBJECT
public:
    explicit KVFacesView(QWidget* inParent = nullptr);
    ~KVFacesView() override;

    KVFacesModel* facesModel() const { return mModel; }
    // Cells of (viewport width / columns) pixels square; the model scales its faces to them.
    void layoutSections();

protected:
    void resizeEvent(QResizeEvent* inEvent) override;
    void showEvent(QShowEvent* inEvent) override;

private:
    KVFacesModel* mModel;
};
