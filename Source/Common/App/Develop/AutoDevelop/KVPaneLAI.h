#pragma once

#include "Common/App/Develop/KVDevelopPreset.h"

#include "HXQtCore/Presets/IHXStyleMgrDelegate.h"
#include "HXWidgets/HalvexPaneControlsWidget.h"

#include <QMap>
#include <QString>

#include <array>

class HalvexButton;
class HalvexCheckBox;
class HalvexCheckboxHSliderEditWidget;
class HalvexLabeledComboWidget;
class HalvexLabeledPopupMenuButton;
class HalvexMenu;
class HalvexPopupMenuButton;
class HalvexSubPane;
class HXStylesMgr;
class KVAutoDevelopCtrlr;
class QAction;

// The Auto Develop pane of the Develop tab: styles, auto crop and level with its aspect ratio,
// auto tone and white balance with their amounts and model, black and white, the eight AI
// masks, Reset and Sync to Selected. It holds no develop state: every control shows the
// auto-develop controller's record of the target photo and every action goes to the
// controller, after which the pane reads the record again. It is the styles manager's client
// and keeps the factory default style equal to the built-in defaults. GUI thread.
class KVPaneLAI : public HalvexPaneControlsWidget, public IHXStyleMgrDelegate {
    Q_OBJECT
    Q_INTERFACES(IHXStyleMgrDelegate)
public:
    static constexpr int kMaskCount = 8;
    // Slider values are amounts × 100.
    static constexpr int kSliderMaximum = 200;
    static constexpr int kSliderDefault = 100;

    KVPaneLAI();
    ~KVPaneLAI() override;

    // Once, by the Develop tab: the controller, the styles manager (it needs the presets
    // service) and its menu, the default style, the models. The first failure is returned.
    int initialize();
    // Shows the current record in every control (without their signals) and enables the
    // working sections only while there is one; then the styles manager's sync.
    void updateControls();
    // The factory default style exists and holds the built-in defaults.
    int ensureDefaultStyle();

    void populateOverflowMenu(QMenu* inMenu) override;

    // IHXStyleMgrDelegate
    QString currentStyleID() override;
    void selectStyle(const QString& inStyleID) override;
    int copyCurrentSettingsData(CFDataRef* outData) override;
    bool isPresetDataCurrent(CFDataRef inData) override;
    bool acceptsStyles() override { return true; }
    void setStyleName(const QString& inStyleID, const QString& inName, bool inModified) override;
    QString defaultStyleID() override;

    // The controls, for the tab and for tests.
    HalvexPopupMenuButton* stylesButton() const { return mBtnStyles; }
    HalvexMenu* stylesMenu() const { return mMenuStyles; }
    HXStylesMgr* stylesMgr() const { return mStylesMgr; }
    HalvexButton* blackAndWhiteButton() const { return mBtnBlackAndWhite; }
    HalvexCheckboxHSliderEditWidget* autoToneSlider() const { return mSliderAutoTone; }
    HalvexCheckboxHSliderEditWidget* autoWhiteBalanceSlider() const { return mSliderAutoWhiteBalance; }
    HalvexLabeledComboWidget* modelsCombo() const { return mComboModels; }
    HalvexCheckboxHSliderEditWidget* maskSlider(int inIndex) const { return mSliderMasks[size_t(inIndex)]; }
    HalvexCheckBox* autoCropLevelCheckBox() const { return mCheckAutoCropLevel; }
    HalvexLabeledPopupMenuButton* aspectRatioButton() const { return mBtnAspectRatio; }
    HalvexButton* resetButton() const;
    HalvexButton* syncToSelectedButton() const;
    // The sections, top to bottom: Styles, Crop & Level, Auto Tone & Color, Local Adjustments,
    // Portrait Retouching.
    QList<HalvexSubPane*> sections() const;
    const KVDevelopPreset& defaultStylePreset() const { return mDefaultStylePreset; }

public slots:
    void onSliderAutoToneActiveStateChanged(bool inState);
    void onSliderAutoToneValueChanging(int inValue);
    void onSliderAutoToneValueChanged(int inValue);
    void onSliderAutoToneLabelDoubleClicked();
    void onSliderAutoWhiteBalanceActiveStateChanged(bool inState);
    void onSliderAutoWhiteBalanceValueChanging(int inValue);
    void onSliderAutoWhiteBalanceValueChanged(int inValue);
    void onSliderAutoWhiteBalanceLabelDoubleClicked();
    void onSliderMaskActiveStateChanged(bool inState);
    void onSliderMaskValueChanging(int inValue);
    void onSliderMaskValueChanged(int inValue);
    void onSliderMaskLabelDoubleClicked();
    void onResetClicked();
    void onSyncToSelected();
    void onAboutToShowStylesMenu();
    void onTriggeredStylesMenu(QAction* inAction);
    void onStyleChanged(const QString& inStyleID, bool inForce);
    void onTargetPhotoDidChange(const QString& inPhotoID);
    void onTargetPhotoSettingsDidChange();
    void onPluginAPIConnectionComplete();
    void onComboModelsCurrentIndexChanged(int32_t inIndex);
    void onLAIChanged();
    void onAutoCropAspectRatioTriggered(QAction* inAction);
    void onAutoCropCheckStateChanged(Qt::CheckState inState);

private:
    void buildControls();
    void connectControls();
    // The styles manager's sync (the styles button's name and mark).
    void resync();
    // After an operation: a failure (or a cancel) is logged and the controls show the record
    // again, since the controller has put back what the host did not take.
    void afterOperation(int inStatus);
    // The mask slot of the slider that sent the signal; -1 for another sender.
    int senderMaskIndex() const;

    struct Form;
    Form* mForm;                                          // owned
    KVAutoDevelopCtrlr* mAutoDevelopCtrlr = nullptr;     // borrowed, from initialize
    HXStylesMgr* mStylesMgr = nullptr;                    // owned, from initialize
    HalvexPopupMenuButton* mBtnStyles = nullptr;
    HalvexMenu* mMenuStyles = nullptr;
    HalvexButton* mBtnBlackAndWhite = nullptr;
    HalvexCheckboxHSliderEditWidget* mSliderAutoTone = nullptr;
    HalvexCheckboxHSliderEditWidget* mSliderAutoWhiteBalance = nullptr;
    HalvexLabeledComboWidget* mComboModels = nullptr;
    std::array<HalvexCheckboxHSliderEditWidget*, kMaskCount> mSliderMasks{};
    HalvexCheckBox* mCheckAutoCropLevel = nullptr;
    HalvexLabeledPopupMenuButton* mBtnAspectRatio = nullptr;
    QMap<int, QString> mAspectRatioNames;
    KVDevelopPreset mDefaultStylePreset;
};
