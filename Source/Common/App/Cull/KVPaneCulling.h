#pragma once

#include "KVCategoryBtnGroup.h"
#include "KVCullCtrlr.h"

#include "HXWidgets/HalvexPaneControlsWidget.h"

class HalvexButton;
class HalvexCheckBox;
class HalvexFrame;
class HalvexLabel;
class HalvexSubPane;
class HalvexToolButton;
class KVCullThresholds;
class QHBoxLayout;
class QVBoxLayout;

// The body of the Cull tab's "Culling" pane: Analyze with the two thresholds and the subfolders
// option, the counts of the four categories as buttons that show a category's photos in
// Lightroom, and the steps through the groups of similar photos. It keeps no analysis state: it
// reads the cull controller and follows its signals. GUI thread only.
class KVPaneCulling : public HalvexPaneControlsWidget {
    Q_OBJECT
public:
    struct Form {
        QVBoxLayout* verticalLayout = nullptr;
        HalvexSubPane* mPane = nullptr;
        QWidget* mControls = nullptr;
        QVBoxLayout* verticalLayout_2 = nullptr;
        QWidget* widget_2 = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
        HalvexButton* mBtnAnalyze = nullptr;
        HalvexCheckBox* mCheckboxRecurse = nullptr;
        HalvexLabel* mLabelGroupStats = nullptr;
        HalvexFrame* frame = nullptr;
        QHBoxLayout* horizontalLayout_2 = nullptr;
        HalvexToolButton* mBtnPrevious = nullptr;
        HalvexToolButton* mBtnNext = nullptr;
        KVCullThresholds* mWidgetThresholds = nullptr;
        QWidget* widget_3 = nullptr;
        QHBoxLayout* horizontalLayout_3 = nullptr;
        HalvexButton* mBtnSelects = nullptr;
        HalvexButton* mBtnDupes = nullptr;
        HalvexButton* mBtnEyesClosed = nullptr;
        HalvexButton* mBtnBlurryPhotos = nullptr;
        // Where Eyes Closed and Blurry go when the four counts do not fit one row; hidden
        // while they do.
        QWidget* widget_5 = nullptr;
        QHBoxLayout* horizontalLayout_5 = nullptr;
        QWidget* widget_4 = nullptr;
        QHBoxLayout* horizontalLayout_4 = nullptr;
        HalvexLabel* mLabelFolder = nullptr;
        HalvexLabel* mLabelAnalyzePath = nullptr;
        // What went wrong with the folder's analysis (a failed run or store, a stored analysis
        // that cannot be read, a second stage that stopped, grades Lightroom did not take,
        // photos that could not be read), one line each; hidden while nothing did.
        HalvexLabel* mLabelProblem = nullptr;

        void setupUi(QWidget* inPane);
    };

    KVPaneCulling();
    ~KVPaneCulling() override;

    // Binds the pane to the application's cull controller and fills the thresholds. Always 0.
    int initialize();

    const Form& form() const { return *mForm; }
    KVCategoryBtnGroup& categoryButtons() { return mCategoryButtons; }

protected slots:
    void onAnalyze();
    void onNextGroup();
    void onPreviousGroup();
    void onDidLoadGroup();
    void onCullAnalyzeComplete(bool inUserInitiated);
    void onIdClicked(int inID);
    void onCullAnalyzeStart();
    void onActiveSourceDidChange(QString inPath);
    void onCullCategoryChanged(KVCullCategory inCategory);
    void onCullAnalysisDidChange(bool inFinal);
    void onSettingsDidChange();

protected:
    // Follows the width of the category row.
    bool eventFilter(QObject* inWatched, QEvent* inEvent) override;

private:
    // The thresholds and the subfolders option: the analysis's, else the stored defaults.
    void showThresholds();
    // Lightroom shows the controller's category: a group of similar photos, a category's photos,
    // or the target photo alone.
    void applyCategory();
    // The category's button checked and the others not, without reporting a click.
    void showCategory(KVCullCategory inCategory);
    void showCounts();
    // The four category buttons in one row when their texts fit the pane's width, else in two
    // rows of two, so that no count is cut off.
    void fitCategoryButtons();
    void showProblem();
    void setGroupControls(bool inEnabled);

    Form* const mForm;
    KVCullCtrlr* mCtrlr = nullptr;   // borrowed; null until initialize
    KVCategoryBtnGroup mCategoryButtons;
};
