#pragma once

#include "HXWidgets/HalvexPaneControlsWidget.h"

class HalvexSubPane;
class KVLookCtrlr;
class KVLooksView;
class QVBoxLayout;

// The "Looks" pane of the Develop tab: the looks view, a shop button in the header and the
// overflow menu's Add Look, Import Look and Find More Looks Online. GUI thread.
class KVPaneLooks : public HalvexPaneControlsWidget {
    Q_OBJECT
public:
    explicit KVPaneLooks(QWidget* inParent = nullptr);
    ~KVPaneLooks() override;

    // Takes the look controller from the application controller and follows it. Always 0.
    int initialize();

    QWidget* createHeader() override;
    void populateOverflowMenu(QMenu* inMenu) override;

    KVLooksView* looksView() const { return mForm.mTableViewLooks; }

public slots:
    void onAddLook();
    void onImportLooks();
    void onFindMoreLooks();

private:
    struct Form {
        QVBoxLayout* verticalLayout = nullptr;
        HalvexSubPane* mPane = nullptr;
        QWidget* mControls = nullptr;
        QVBoxLayout* verticalLayout_2 = nullptr;
        KVLooksView* mTableViewLooks = nullptr;
        void setupUi(QWidget* inPane);
    };

    void reload();

    Form mForm;
    KVLookCtrlr* mLookCtrlr = nullptr;   // borrowed
};
