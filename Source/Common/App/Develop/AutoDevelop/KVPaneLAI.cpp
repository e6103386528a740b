/*
 * Builds the Auto Develop pane and turns its controls' changes into operations of
 * KVAutoDevelopCtrlr, which holds the develop record and talks to the host. User input goes from a
 * widget signal through a slot here to a controller operation. The way back is updateControls,
 * which reads the controller's current record into the widgets with their signals held back, so
 * that a refresh is not taken for input. Sliders hold whole percents while the controller takes
 * fractions, hence the divisions by 100. The form must exist before the controls, and the controls
 * before their connections.
 */
#include "KVPaneLAI.h"

#include "KVAutoDevelopCtrlr.h"

#include "Common/App/Develop/KVDevelopPhoto.h"
#include "Common/App/Styles/HXStylesMgr.h"
#include "Common/App/Support/KVDevelopDefaults.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexCheckBox.h"
#include "HXWidgets/HalvexCheckboxHSliderEditWidget.h"
#include "HXWidgets/HalvexLabeledComboWidget.h"
#include "HXWidgets/HalvexLabeledPopupMenuButton.h"
#include "HXWidgets/HalvexMenu.h"
#include "HXWidgets/HalvexPopupMenuButton.h"
#include "HXWidgets/HalvexSubPane.h"

#include <QAction>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Ties a mask slider to its slot: buildControls writes the slot index under this name and
// senderMaskIndex reads it back, which lets all mask sliders share the same slots.
const char* const kMaskIDProperty = "MaskID";

// The mask sliders by slot, with the section they sit in (0 Local Adjustments, 1 Portrait
// Retouching).
struct MaskRow {
    // Source text, only marked for translation here; buildControls passes it to tr, so the context
    // in the table must stay KVPaneLAI for the lookup to succeed.
    const char* label;
    int section;
};
// The position in this table is the slot number handed to the controller and used to index the
// record's masks. Moving a row would make its slider drive another mask; for example "Smooth Skin"
// at position 3 works on masks[3].
const MaskRow kMaskRows[KVPaneLAI::kMaskCount] = {
    {QT_TRANSLATE_NOOP("KVPaneLAI", "Darken Sky"), 0},
    {QT_TRANSLATE_NOOP("KVPaneLAI", "Pop Subject"), 0},
    {QT_TRANSLATE_NOOP("KVPaneLAI", "Darken Background"), 0},
    {QT_TRANSLATE_NOOP("KVPaneLAI", "Smooth Skin"), 1},
    {QT_TRANSLATE_NOOP("KVPaneLAI", "Darken Eyebrows"), 1},
    {QT_TRANSLATE_NOOP("KVPaneLAI", "Brighten Eye Whites"), 1},
    {QT_TRANSLATE_NOOP("KVPaneLAI", "Enhance Iris"), 1},
    {QT_TRANSLATE_NOOP("KVPaneLAI", "Brighten Teeth"), 1},
};

// The slider value of an auto tone or white balance amount: truncated, and every value the
// slider stored shows again as itself.
int shownAmount(float inAmount)
{
    int value = 0;
    KVSliderValueForAmount(inAmount, value);
    return value;
}

// The width is only the preferred one: the spacer grows to push its neighbours apart and may
// shrink when space is short. The layout it is added to takes ownership.
QSpacerItem* expandingSpacer(int inWidth)
{
    return new QSpacerItem(inWidth, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// A section of the form: a sub-pane with its controls widget and that widget's layout.
template <typename Layout>
HalvexSubPane* makeSection(QWidget* inParent, const char* inName, const char* inControlsName, const char* inLayoutName,
                           QWidget*& outControls, Layout*& outLayout)
{
    // The section belongs to inParent but is in no layout yet; the caller adds it, and the order
    // of those calls is the order on screen. The layout class is deduced from the pointer passed
    // as outLayout.
    auto* section = new HalvexSubPane(inParent);
    section->setObjectName(QLatin1String(inName));
    section->setBodyIndentationLevel(0);
    outControls = new QWidget(section);
    outControls->setObjectName(QLatin1String(inControlsName));
    // Constructing the layout on the controls widget installs it there, so widgets added to it
    // later become children of that widget.
    outLayout = new Layout(outControls);
    outLayout->setObjectName(QLatin1String(inLayoutName));
    section->setControls(outControls);
    return section;
}

} // namespace

// Borrowed pointers to the fixed frame of the pane: the sections, their layouts and the bottom
// button row. The widgets belong to their Qt parents, so deleting a Form frees the struct alone.
struct KVPaneLAI::Form {
    QVBoxLayout* verticalLayout = nullptr;
    HalvexSubPane* mPaneStyles = nullptr;
    QWidget* mControls_4 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    HalvexSubPane* mPaneCropAndLevel = nullptr;
    QWidget* mControls_6 = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    HalvexSubPane* mPaneAutoToneAndColor = nullptr;
    QWidget* mControls = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    HalvexSubPane* mPaneLocalAdjustments = nullptr;
    QWidget* mControls_2 = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    HalvexSubPane* mPanePortraitRetouching = nullptr;
    QWidget* mControls_3 = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    HalvexButton* mBtnResetDevelopSettings = nullptr;
    HalvexButton* mBtnSyncToSelected = nullptr;

    // Creates the empty sections from top to bottom, then the button row. The sections' contents
    // come from buildControls, which needs the controls widgets and layouts stored here.
    void setupUi(QWidget* inPane)
    {
        // A name the pane was given beforehand is kept.
        if (inPane->objectName().isEmpty())
            inPane->setObjectName(QStringLiteral("KVPaneLAI"));
        inPane->resize(428, 402);
        verticalLayout = new QVBoxLayout(inPane);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        mPaneStyles = makeSection(inPane, "mPaneStyles", "mControls_4", "horizontalLayout_2", mControls_4, horizontalLayout_2);
        verticalLayout->addWidget(mPaneStyles);

        mPaneCropAndLevel = makeSection(inPane, "mPaneCropAndLevel", "mControls_6", "verticalLayout_4", mControls_6, verticalLayout_4);
        // Only the top and bottom margins are removed; left and right stay as the layout had them,
        // in line with the other sections.
        const QMargins margins = verticalLayout_4->contentsMargins();
        verticalLayout_4->setContentsMargins(margins.left(), 0, margins.right(), 0);
        verticalLayout->addWidget(mPaneCropAndLevel);

        mPaneAutoToneAndColor = makeSection(inPane, "mPaneAutoToneAndColor", "mControls", "verticalLayout_2", mControls, verticalLayout_2);
        // Vertically the size hint is the minimum and the section asks for any spare height.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
        policy.setHorizontalStretch(0);
        policy.setVerticalStretch(0);
        mPaneAutoToneAndColor->setSizePolicy(policy);
        mPaneAutoToneAndColor->setOnOffEnabled(false);
        verticalLayout->addWidget(mPaneAutoToneAndColor);

        mPaneLocalAdjustments = makeSection(inPane, "mPaneLocalAdjustments", "mControls_2", "verticalLayout_3", mControls_2, verticalLayout_3);
        mControls_2->setMinimumSize(QSize(0, 0));
        // Only the left margin is replaced; the other three are read back and kept.
        const QMargins local = verticalLayout_3->contentsMargins();
        verticalLayout_3->setContentsMargins(12, local.top(), local.right(), local.bottom());
        verticalLayout->addWidget(mPaneLocalAdjustments);

        mPanePortraitRetouching =
            makeSection(inPane, "mPanePortraitRetouching", "mControls_3", "verticalLayout_5", mControls_3, verticalLayout_5);
        verticalLayout->addWidget(mPanePortraitRetouching);

        widget = new QWidget(inPane);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setMinimumSize(QSize(0, 50));
        horizontalLayout = new QHBoxLayout(widget);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        // Added before the two buttons, the spacer takes the free width and keeps them at the
        // right edge.
        horizontalLayout->addItem(expandingSpacer(296));
        mBtnResetDevelopSettings = new HalvexButton(widget);
        mBtnResetDevelopSettings->setObjectName(QStringLiteral("mBtnResetDevelopSettings"));
        horizontalLayout->addWidget(mBtnResetDevelopSettings);
        mBtnSyncToSelected = new HalvexButton(widget);
        mBtnSyncToSelected->setObjectName(QStringLiteral("mBtnSyncToSelected"));
        horizontalLayout->addWidget(mBtnSyncToSelected);
        verticalLayout->addWidget(widget);

        // Has to come last, since it writes to sections and buttons created above.
        retranslateUi(inPane);
    }

    // Covers the texts of the frame only. The labels of sliders, menus and check boxes are set
    // once in buildControls, so calling this again does not change them.
    void retranslateUi(QWidget* inPane)
    {
        inPane->setWindowTitle(KVPaneLAI::tr("Lumivane AI"));
        mPaneStyles->setHeaderTitle(KVPaneLAI::tr("Styles"));
        mPaneCropAndLevel->setHeaderTitle(KVPaneLAI::tr("Crop & Level"));
        mPaneAutoToneAndColor->setHeaderTitle(KVPaneLAI::tr("Auto Tone & Color"));
        mPaneLocalAdjustments->setHeaderTitle(KVPaneLAI::tr("Local Adjustments"));
        mPanePortraitRetouching->setHeaderTitle(KVPaneLAI::tr("Portrait Retouching"));
        mBtnResetDevelopSettings->setToolTip(KVPaneLAI::tr("Resets the Develop Settings in Lightroom"));
        mBtnResetDevelopSettings->setText(KVPaneLAI::tr("Reset"));
        mBtnSyncToSelected->setText(KVPaneLAI::tr("Sync to Selected"));
    }
};

// The order matters: buildControls places its widgets into the form's sections, and
// connectControls needs the finished widgets. Connecting last also means that no slot runs while
// initial values are being set.
KVPaneLAI::KVPaneLAI() : HalvexPaneControlsWidget(nullptr), mForm(new Form)
{
    mForm->setupUi(this);
    buildControls();
    connectControls();
    setOverflowMenuVisible(true);
    setOnOffVisible(false);
}

// The child widgets are destroyed by the base class after this body, so the styles manager goes
// while the pane's widgets still exist.
KVPaneLAI::~KVPaneLAI()
{
    delete mStylesMgr;
    delete mForm;
}

HalvexButton* KVPaneLAI::resetButton() const
{
    return mForm->mBtnResetDevelopSettings;
}

HalvexButton* KVPaneLAI::syncToSelectedButton() const
{
    return mForm->mBtnSyncToSelected;
}

// The sections in screen order, borrowed. The bottom row with Reset and Sync to Selected is not a
// section and is left out.
QList<HalvexSubPane*> KVPaneLAI::sections() const
{
    return {mForm->mPaneStyles, mForm->mPaneCropAndLevel, mForm->mPaneAutoToneAndColor, mForm->mPaneLocalAdjustments,
            mForm->mPanePortraitRetouching};
}

void KVPaneLAI::buildControls()
{
    // Styles: the styles button takes the row; its menu is attached by initialize.
    mBtnStyles = new HalvexPopupMenuButton(mForm->mControls_4);
    mBtnStyles->setObjectName(QStringLiteral("mBtnStyles"));
    mBtnStyles->mSyncTextWithTriggeredAction = false;   // the styles manager names the style
    // In this mode a click on the button's face does not open the menu by itself; connectControls
    // links clicked to showMenu for that.
    mBtnStyles->setPopupMode(QToolButton::MenuButtonPopup);
    mBtnStyles->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mBtnStyles->setBackgroundStyle(kHalvexButtonStyleField);
    mBtnStyles->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    mForm->horizontalLayout_2->addWidget(mBtnStyles);
    mForm->horizontalLayout_2->addItem(expandingSpacer(10));
    mMenuStyles = new HalvexMenu(this);
    mMenuStyles->setObjectName(QStringLiteral("mMenuStyles"));

    // Crop & Level: one row.
    auto* cropRow = new QWidget(mForm->mControls_6);
    auto* cropLayout = new QHBoxLayout(cropRow);
    cropLayout->setContentsMargins(0, 0, 0, 0);
    // The widest row of the tab: at the window's narrowest its spacer has shrunk to nothing and
    // the small spacing keeps the row inside the tab.
    cropLayout->setSpacing(4);
    mCheckAutoCropLevel = new HalvexCheckBox(tr("Auto Crop && Level"), cropRow);
    mCheckAutoCropLevel->setObjectName(QStringLiteral("mCheckAutoCropLevel"));
    cropLayout->addWidget(mCheckAutoCropLevel);
    cropLayout->addItem(expandingSpacer(10));
    mBtnAspectRatio = new HalvexLabeledPopupMenuButton(cropRow);
    mBtnAspectRatio->setObjectName(QStringLiteral("mBtnAspectRatio"));
    mBtnAspectRatio->setLabelText(tr("Aspect Ratio"));
    mBtnAspectRatio->setText(tr("Free Form"));
    cropLayout->addWidget(mBtnAspectRatio);
    mForm->verticalLayout_4->addWidget(cropRow);
    // The keys are the indices a record stores and must be keys of kCropAspectRatios, because
    // setCropAspectRatio answers any other with kHXStatusBadInput. The same table gives
    // updateControls the text to show.
    mAspectRatioNames = {{0, tr("Free Form")}, {1, tr("2:3")}, {2, tr("4:5")}, {3, tr("3:4")}, {4, tr("5:7")}};
    auto* ratioMenu = new HalvexMenu(mBtnAspectRatio);
    for (auto it = mAspectRatioNames.cbegin(); it != mAspectRatioNames.cend(); ++it) {
        QAction* action = ratioMenu->addAction(it.value());
        // The index travels with the action, since the text is translated and cannot identify the
        // ratio. Choosing "4:5" hands 2 to the controller.
        action->setData(it.key());
        // The line follows the free form entry and sets it apart from the fixed ratios.
        if (it.key() == 0)
            ratioMenu->addSeparator();
    }
    mBtnAspectRatio->setMenu(ratioMenu);

    // Auto Tone & Color: black and white in the header, the two sliders and the models.
    // "&&": one ampersand shown, not a mnemonic.
    mBtnBlackAndWhite = new HalvexButton(tr("B && W"));
    mBtnBlackAndWhite->setObjectName(QStringLiteral("mBtnBlackAndWhite"));
    mBtnBlackAndWhite->setCheckable(true);
    mBtnBlackAndWhite->setChecked(false);
    mForm->mPaneAutoToneAndColor->setHeaderWidget(mBtnBlackAndWhite);
    // Gives the tone, white balance and mask sliders one range in whole percents and one starting
    // value, which updateControls replaces once there is a record.
    auto makeSlider = [](QWidget* inParent, const QString& inLabel, const QString& inName) {
        auto* slider = new HalvexCheckboxHSliderEditWidget(inParent);
        slider->setObjectName(inName);
        slider->setLabelText(inLabel);
        slider->setRange(0, kSliderMaximum);
        slider->setValueAndBlockSignals(kSliderDefault);
        return slider;
    };
    mSliderAutoTone = makeSlider(mForm->mControls, tr("Auto Tone"), QStringLiteral("mSliderAutoTone"));
    mForm->verticalLayout_2->addWidget(mSliderAutoTone);
    mSliderAutoWhiteBalance = makeSlider(mForm->mControls, tr("Auto White Balance"), QStringLiteral("mSliderAutoWhiteBalance"));
    mForm->verticalLayout_2->addWidget(mSliderAutoWhiteBalance);
    auto* modelsRow = new QWidget(mForm->mControls);
    auto* modelsLayout = new QHBoxLayout(modelsRow);
    modelsLayout->setContentsMargins(0, 0, 0, 0);
    mComboModels = new HalvexLabeledComboWidget(modelsRow);
    mComboModels->setObjectName(QStringLiteral("mComboModels"));
    mComboModels->setLabelText(tr("Models"));
    modelsLayout->addWidget(mComboModels);
    modelsLayout->addItem(expandingSpacer(10));
    mForm->verticalLayout_2->addWidget(modelsRow);

    // The masks: three local adjustments, five portrait retouches.
    for (int i = 0; i < kMaskCount; ++i) {
        // Parent and layout are chosen by the same section value and must stay a pair: the layout
        // is the one installed on that parent.
        QWidget* controls = kMaskRows[i].section == 0 ? mForm->mControls_2 : mForm->mControls_3;
        QVBoxLayout* layout = kMaskRows[i].section == 0 ? mForm->verticalLayout_3 : mForm->verticalLayout_5;
        HalvexCheckboxHSliderEditWidget* slider =
            makeSlider(controls, tr(kMaskRows[i].label), QStringLiteral("mSliderMask%1").arg(i));
        // Without this property senderMaskIndex returns -1 and the slider's signals are ignored.
        slider->setProperty(kMaskIDProperty, i);
        layout->addWidget(slider);
        mSliderMasks[size_t(i)] = slider;
    }
}

void KVPaneLAI::connectControls()
{
    connect(mForm->mBtnResetDevelopSettings, &QPushButton::clicked, this, &KVPaneLAI::onResetClicked);
    connect(mForm->mBtnSyncToSelected, &QPushButton::clicked, this, &KVPaneLAI::onSyncToSelected);
    // The whole styles button opens its menu, not only its arrow.
    connect(mBtnStyles, &QToolButton::clicked, mBtnStyles, &QToolButton::showMenu);

    // Each slider reports in four ways: its check box, a value still moving (previewed), a settled
    // value (stored), and a double click on the label (back to a default).
    connect(mSliderAutoTone, &HalvexCheckboxHSliderEditWidget::activeStateChanged, this,
            &KVPaneLAI::onSliderAutoToneActiveStateChanged);
    connect(mSliderAutoTone, &HalvexHSliderEditWidget::valueChanging, this, &KVPaneLAI::onSliderAutoToneValueChanging);
    connect(mSliderAutoTone, &HalvexHSliderEditWidget::valueChanged, this, &KVPaneLAI::onSliderAutoToneValueChanged);
    connect(mSliderAutoTone, &HalvexHSliderEditWidget::labelDoubleClicked, this,
            &KVPaneLAI::onSliderAutoToneLabelDoubleClicked);
    connect(mSliderAutoWhiteBalance, &HalvexCheckboxHSliderEditWidget::activeStateChanged, this,
            &KVPaneLAI::onSliderAutoWhiteBalanceActiveStateChanged);
    connect(mSliderAutoWhiteBalance, &HalvexHSliderEditWidget::valueChanging, this,
            &KVPaneLAI::onSliderAutoWhiteBalanceValueChanging);
    connect(mSliderAutoWhiteBalance, &HalvexHSliderEditWidget::valueChanged, this,
            &KVPaneLAI::onSliderAutoWhiteBalanceValueChanged);
    connect(mSliderAutoWhiteBalance, &HalvexHSliderEditWidget::labelDoubleClicked, this,
            &KVPaneLAI::onSliderAutoWhiteBalanceLabelDoubleClicked);
    // The mask sliders share four slots that find their slider through sender(). They therefore
    // have to be connected straight to this object's slots; a call from elsewhere would carry no
    // slider.
    for (HalvexCheckboxHSliderEditWidget* slider : mSliderMasks) {
        connect(slider, &HalvexCheckboxHSliderEditWidget::activeStateChanged, this, &KVPaneLAI::onSliderMaskActiveStateChanged);
        connect(slider, &HalvexHSliderEditWidget::valueChanging, this, &KVPaneLAI::onSliderMaskValueChanging);
        connect(slider, &HalvexHSliderEditWidget::valueChanged, this, &KVPaneLAI::onSliderMaskValueChanged);
        connect(slider, &HalvexHSliderEditWidget::labelDoubleClicked, this, &KVPaneLAI::onSliderMaskLabelDoubleClicked);
    }
    connect(mCheckAutoCropLevel, &HalvexCheckBox::checkStateChanged, this, &KVPaneLAI::onAutoCropCheckStateChanged);
    connect(mBtnAspectRatio, &HalvexLabeledPopupMenuButton::triggered, this, &KVPaneLAI::onAutoCropAspectRatioTriggered);
}

void KVPaneLAI::populateOverflowMenu(QMenu* inMenu)
{
    // The base class goes first, so its entries stand above Reset. The new action belongs to the
    // menu passed in, and its connection ends with it.
    HalvexPaneControlsWidget::populateOverflowMenu(inMenu);
    QAction* reset = inMenu->addAction(tr("Reset"));
    connect(reset, &QAction::triggered, this, &KVPaneLAI::onResetClicked);
}

// --- Showing the record -------------------------------------------------------------------

void KVPaneLAI::resync()
{
    // Refreshes the styles selection alone, since a changed setting can move the photo on or off a
    // style. It does nothing while there is no styles manager.
    if (mStylesMgr)
        mStylesMgr->syncSelectedStyle();
}

// Ends most of the pane's operations. After success the control already shows what the user chose,
// so only the selected style is refreshed. After a failure the controls are read again from the
// record: a switch turned on whose values the host did not take goes back to off.
void KVPaneLAI::afterOperation(int inStatus)
{
    if (inStatus == kHXStatusOK) {
        resync();
        return;
    }
    HX_LOG_STATUS(inStatus);
    updateControls();
}

// Shows the current record in all controls. Every setter used here holds back the widget's
// signals; otherwise showing a value would call the slots below and send it to the host again.
// Without a record the controls keep their last values and the sections that need a photo are
// disabled.
void KVPaneLAI::updateControls()
{
    const KVDevelopPhoto* record = mAutoDevelopCtrlr ? mAutoDevelopCtrlr->currentPhoto() : nullptr;
    if (record) {
        // Tone and white balance amounts are truncated, mask amounts rounded.
        mSliderAutoTone->setCheckedAndBlockSignals(record->lai_tone_enabled);
        mSliderAutoTone->setValueAndBlockSignals(shownAmount(record->lai_tone_amount));
        // Only a raw photo's white balance is Kavora's to set: the switch shows what the Develop
        // menu shows.
        const KVAutoDevelopCtrlr::MenuState state = mAutoDevelopCtrlr->menuState();
        mSliderAutoWhiteBalance->setEnabled(state.whiteBalanceAvailable);
        mSliderAutoWhiteBalance->setCheckedAndBlockSignals(state.autoWhiteBalance);
        // For a photo that is not raw the slider shows 0 while the record keeps its amount;
        // nothing is written back.
        mSliderAutoWhiteBalance->setValueAndBlockSignals(state.whiteBalanceAvailable ? shownAmount(record->lai_white_balance_amount) : 0);
        for (int i = 0; i < kMaskCount; ++i) {
            // The mask id decides the check box: a slot has a mask exactly when its id is not
            // empty. The amount is shown for a slot without a mask too, because deleteMask keeps
            // it for the next time the mask is switched on.
            const KVDevelopMaskSlot& slot = record->masks[size_t(i)];
            mSliderMasks[size_t(i)]->setCheckedAndBlockSignals(!slot.mask_id.isEmpty());
            // Rounding matters: 29 is stored as 29 / 100.0, and multiplying that by 100.0 gives
            // slightly less than 29, which truncation would show as 28.
            mSliderMasks[size_t(i)]->setValueAndBlockSignals(int(std::lround(slot.amount * 100.0)));
        }
        {
            // Holds back the signal setChecked emits when the state changes; the inner braces end
            // the blocking right after it.
            const QSignalBlocker blocker(mBtnBlackAndWhite);
            mBtnBlackAndWhite->setChecked(record->black_and_white_enabled);
        }
        // The items carry the model version as their data. findData returns -1 for a version that
        // is not in the list, and the combo then keeps its selection.
        const int model = mComboModels->findData(record->auto_develop_model_version);
        if (model >= 0)
            mComboModels->setCurrentIndexAndBlockSignals(model);
        mCheckAutoCropLevel->setCheckStateAndBlockSignals(record->auto_crop_level_enabled ? Qt::Checked : Qt::Unchecked);
        // An index missing from the table yields an empty text.
        mBtnAspectRatio->setText(mAspectRatioNames.value(record->auto_crop_aspect_ratio));
    }
    // Styles and Reset are not switched here; resetPhoto returns without doing anything when there
    // is no record.
    const bool working = record != nullptr;
    mForm->mPaneCropAndLevel->setEnabled(working);
    mForm->mPaneAutoToneAndColor->setEnabled(working);
    mForm->mPaneLocalAdjustments->setEnabled(working);
    mForm->mPanePortraitRetouching->setEnabled(working);
    mForm->mBtnSyncToSelected->setEnabled(working);
    resync();
}

// --- The controls' slots ------------------------------------------------------------------

int KVPaneLAI::senderMaskIndex() const
{
    // sender() is set only while a slot runs in answer to a signal, so this may be called only
    // from the mask slots. It returns null after a direct call, which ends in -1.
    const QObject* slider = sender();
    bool ok = false;
    const int index = slider ? slider->property(kMaskIDProperty).toInt(&ok) : -1;
    // ok is false when the sender has no such property. The range check keeps the result usable as
    // an index into mSliderMasks and the record's masks; callers treat -1 as nothing to do.
    return ok && index >= 0 && index < kMaskCount ? index : -1;
}

// Switching on can start an ML run behind a progress dialog, during which queued host reports get
// through. If the target photo changes meanwhile, the operation ends with kHXStatusCancelled, and
// afterOperation then shows the new photo's record.
void KVPaneLAI::onSliderAutoToneActiveStateChanged(bool inState)
{
    if (mAutoDevelopCtrlr)
        afterOperation(mAutoDevelopCtrlr->setAutoTone(inState));
}

// Runs while the value is still moving: the amount is previewed but not stored, and the controls
// are not refreshed under the user's hand. A slider value of 37 is passed as 0.37.
void KVPaneLAI::onSliderAutoToneValueChanging(int inValue)
{
    if (mAutoDevelopCtrlr)
        mAutoDevelopCtrlr->previewAutoToneAmount(float(inValue) / 100.0f);
}

// The settled value takes the same path as the preview, but the record is stored too and a failure
// puts the slider back to the record's amount.
void KVPaneLAI::onSliderAutoToneValueChanged(int inValue)
{
    if (mAutoDevelopCtrlr)
        afterOperation(mAutoDevelopCtrlr->setAutoToneAmount(float(inValue) / 100.0f));
}

void KVPaneLAI::onSliderAutoToneLabelDoubleClicked()
{
    // Uses the setter that leaves signals on, unlike updateControls, so that the default can reach
    // the controller through the slider's own value slots.
    mSliderAutoTone->setValue(kSliderDefault);
    resync();
}

void KVPaneLAI::onSliderAutoWhiteBalanceActiveStateChanged(bool inState)
{
    if (mAutoDevelopCtrlr)
        afterOperation(mAutoDevelopCtrlr->setAutoWhiteBalance(inState));
}

void KVPaneLAI::onSliderAutoWhiteBalanceValueChanging(int inValue)
{
    if (mAutoDevelopCtrlr)
        mAutoDevelopCtrlr->previewAutoWhiteBalanceAmount(float(inValue) / 100.0f);
}

void KVPaneLAI::onSliderAutoWhiteBalanceValueChanged(int inValue)
{
    if (mAutoDevelopCtrlr)
        afterOperation(mAutoDevelopCtrlr->setAutoWhiteBalanceAmount(float(inValue) / 100.0f));
}

void KVPaneLAI::onSliderAutoWhiteBalanceLabelDoubleClicked()
{
    // As for auto tone, signals stay on here so that the new value counts as a change by the user.
    mSliderAutoWhiteBalance->setValue(kSliderDefault);
    resync();
}

void KVPaneLAI::onSliderMaskActiveStateChanged(bool inState)
{
    const int index = senderMaskIndex();
    if (!mAutoDevelopCtrlr || index < 0)
        return;
    // Switching on applies a preset made from the whole record with this mask added; switching off
    // deletes the mask in the host. If the slot is already in the wanted state, the controller
    // returns without sending.
    const int status = mAutoDevelopCtrlr->setMaskEnabled(index, inState);
    HX_LOG_STATUS(status);
    // Refreshed after success as well as failure: the check box has to follow the mask id the
    // record holds now, not the click.
    updateControls();
}

void KVPaneLAI::onSliderMaskValueChanging(int inValue)
{
    const int index = senderMaskIndex();
    // An amount belongs to a mask on the photo; a slider that is off has none to change.
    if (mAutoDevelopCtrlr && index >= 0 && mSliderMasks[size_t(index)]->isChecked())
        mAutoDevelopCtrlr->previewMaskAmount(index, inValue / 100.0);
}

void KVPaneLAI::onSliderMaskValueChanged(int inValue)
{
    const int index = senderMaskIndex();
    if (!mAutoDevelopCtrlr || index < 0)
        return;
    // Checked before calling the controller, which answers an amount for a slot without a mask
    // with kHXStatusBadInput.
    if (!mSliderMasks[size_t(index)]->isChecked()) {
        // No mask to change: the slider shows the photo's amount again.
        updateControls();
        return;
    }
    // The controller selects this mask in the host, sends the amount as a percentage and stores
    // the record.
    mAutoDevelopCtrlr->setMaskAmount(index, inValue / 100.0);
    resync();
}

void KVPaneLAI::onSliderMaskLabelDoubleClicked()
{
    const int index = senderMaskIndex();
    if (!mAutoDevelopCtrlr || index < 0)
        return;
    // Sets the mask to 100 % in the record rather than on the slider; the refresh below then moves
    // the slider to 100. With the mask off, only the refresh happens.
    if (mSliderMasks[size_t(index)]->isChecked())
        mAutoDevelopCtrlr->setMaskAmount(index, 1.0);
    updateControls();
}

// Serves both the button and the overflow menu entry. There is no refresh here: resetPhoto emits
// laiChanged on success, and puts the record back when the host refuses the reset.
void KVPaneLAI::onResetClicked()
{
    if (mAutoDevelopCtrlr)
        HX_LOG_STATUS(mAutoDevelopCtrlr->resetPhoto());
}

void KVPaneLAI::onSyncToSelected()
{
    if (mAutoDevelopCtrlr)
        HX_LOG_STATUS(mAutoDevelopCtrlr->syncSettingsToSelected());
}

void KVPaneLAI::onTargetPhotoDidChange(const QString& inPhotoID)
{
    // The id is not needed, because updateControls asks the controller for its current record.
    // When the message cleared the photo, that record is null and the sections are disabled.
    Q_UNUSED(inPhotoID);
    updateControls();
}

void KVPaneLAI::onTargetPhotoSettingsDidChange()
{
    // The controller merges the host's report into the record before it emits the signal, so the
    // record read here is up to date.
    updateControls();
}

void KVPaneLAI::onPluginAPIConnectionComplete()
{
    updateControls();
}

// Answers changes that touch many values at once, such as a reset or the black and white switch;
// the controller emits laiChanged after both. All controls are read again rather than a single
// one.
void KVPaneLAI::onLAIChanged()
{
    updateControls();
}

void KVPaneLAI::onComboModelsCurrentIndexChanged(int32_t inIndex)
{
    // The version is taken from the item's data, not from the index or the shown name.
    // updateControls selects the record's model with signals blocked, so a refresh does not arrive
    // here as a choice.
    if (mAutoDevelopCtrlr)
        afterOperation(mAutoDevelopCtrlr->setModelVersion(mComboModels->itemData(inIndex).toInt()));
}

void KVPaneLAI::onAutoCropAspectRatioTriggered(QAction* inAction)
{
    if (!inAction)
        return;
    // The button shows the choice at once. If the controller fails, afterOperation replaces the
    // text with the ratio the record still holds.
    mBtnAspectRatio->setText(inAction->text());
    if (mAutoDevelopCtrlr)
        afterOperation(mAutoDevelopCtrlr->setCropAspectRatio(inAction->data().toInt()));
}

// Only a full check counts as on; a partial state would switch the crop off.
void KVPaneLAI::onAutoCropCheckStateChanged(Qt::CheckState inState)
{
    if (mAutoDevelopCtrlr)
        afterOperation(mAutoDevelopCtrlr->setAutoCropLevel(inState == Qt::Checked));
}
