#pragma once

#include "HXWidgets/HalvexPaneControlsWidget.h"

#include <QImage>

#include <vector>

class HalvexLabel;
class KVFacesView;
class QHBoxLayout;
class QMenu;
class QVBoxLayout;

// The body of the Cull tab's "Faces" pane: the faces of Lightroom's target photo as square
// tiles in one to three columns (the overflow menu chooses), or "No Faces Found". It tells the
// cull controller whether it is expanded, since face jobs run only then. GUI thread only.
class KVPaneFaces : public HalvexPaneControlsWidget {
    Q_OBJECT
public:
    struct Form {
        QVBoxLayout* verticalLayout = nullptr;
        KVFacesView* mTableView = nullptr;
        QWidget* mNoFacesFound = nullptr;
        QVBoxLayout* verticalLayout_2 = nullptr;
        QWidget* mNoFacesContainer = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
        HalvexLabel* mLabelNoFaces = nullptr;

        void setupUi(QWidget* inPane);
    };

    KVPaneFaces();
    ~KVPaneFaces() override;

    const Form& form() const { return *mForm; }

    // The base's entries, then "One Column", "Two Columns" and "Three Columns" with the stored
    // choice checked.
    void populateOverflowMenu(QMenu* inMenu) override;

    // The model's column count (1 to 3), the view laid out again and the model reset; stores
    // the count.
    void setColumnCount(int inCount);

protected slots:
    void onNewFaces(std::vector<QImage> inFaces);
    void onSingleColumn();
    void onTwoColumns();
    void onThreeColumns();
    void onExpandedChanged(bool inExpanded);

private:
    friend class KVViewCull;   // connects the slots to the controller and to the pane itself

    Form* const mForm;
};
