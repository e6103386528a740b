/*
 * Builds the culling pane's widgets and keeps them in step with a cull controller that other code
 * owns. The constructor lays out the form and wires the buttons; initialize binds the controller,
 * and from then on its signals drive the display. User actions go the other way: Analyze hands the
 * slider values to the controller, and a category click stores the category there and emits the
 * controller's own signal, which comes back through onCullCategoryChanged. That round trip gives
 * clicks and changes made elsewhere the same handling. applyCategory then tells Lightroom what to
 * show, reading the category from the controller, so the category must be stored before the signal
 * is emitted.
 */
#include "KVPaneCulling.h"

#include "KVCullThresholds.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexCheckBox.h"
#include "HXWidgets/HalvexFrame.h"
#include "HXWidgets/HalvexGradientSteppedHSliderEditWidget.h"
#include "HXWidgets/HalvexHSliderEditWidget.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexStyleTheme.h"
#include "HXWidgets/HalvexSubPane.h"
#include "HXWidgets/HalvexToolButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Serves as both the minimum size and the icon size of a step button, so the arrow can fill the
// button.
const QSize kStepButtonSize(22, 22);

// View names handed to the link's setView: survey for a group of similar photos, grid for the
// photos of the other categories.
const QString kViewSurvey = QStringLiteral("survey");
const QString kViewGrid = QStringLiteral("grid");

// The button is checkable because its checked state is what onIdClicked reads to tell choosing a
// category from leaving it. It starts enabled; the constructor disables it until there are counts
// to show.
HalvexButton* categoryButton(QWidget* inParent, const char* inName, const QString& inText, int inRole)
{
    auto* button = new HalvexButton(inParent);
    button->setObjectName(QLatin1String(inName));
    button->setText(inText);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setBackgroundButtonRole(inRole);
    // Four counts side by side fit the tab's 400 pixels only in the compact style.
    button->setButtonStyle(kHalvexButtonStyleSegment);
    return button;
}

HalvexToolButton* stepButton(QWidget* inParent, const char* inName, Qt::ArrowType inArrow, const QString& inToolTip)
{
    auto* button = new HalvexToolButton(inParent);
    button->setObjectName(QLatin1String(inName));
    button->setMinimumSize(kStepButtonSize);
    button->setIconSize(kStepButtonSize);
    button->setArrowType(inArrow);
    button->setToolTip(inToolTip);
    return button;
}

// Makes a margin-free widget with a horizontal layout. The layout comes back through the
// reference, so the form's field is set before the caller adds items to the row. The caller still
// has to place the widget in the surrounding layout.
QWidget* row(QWidget* inParent, const char* inName, QHBoxLayout*& outLayout, const char* inLayoutName)
{
    auto* widget = new QWidget(inParent);
    widget->setObjectName(QLatin1String(inName));
    outLayout = new QHBoxLayout(widget);
    outLayout->setObjectName(QLatin1String(inLayoutName));
    outLayout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

} // namespace

// The order of the addWidget calls on verticalLayout_2 is the order on screen: the Analyze row,
// the thresholds, the category row, its overflow row, the folder and the problem text.
void KVPaneCulling::Form::setupUi(QWidget* inPane)
{
    // A name set before this call is kept.
    if (inPane->objectName().isEmpty())
        inPane->setObjectName(QStringLiteral("KVPaneCulling"));
    inPane->resize(347, 116);
    inPane->setWindowTitle(KVPaneCulling::tr("Culling"));

    verticalLayout = new QVBoxLayout(inPane);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    mPane = new HalvexSubPane(inPane);
    mPane->setObjectName(QStringLiteral("mPane"));
    mPane->setFirstPane(true);
    mPane->setLastPane(true);
    mPane->setBodyIndentationLevel(0);
    mPane->setHeaderTitle(QString());
    // Created without a parent; it is handed to the sub-pane by setControls once its contents are
    // complete.
    mControls = new QWidget();
    mControls->setObjectName(QStringLiteral("mControls"));
    verticalLayout_2 = new QVBoxLayout(mControls);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    widget_2 = row(mControls, "widget_2", horizontalLayout, "horizontalLayout");
    mBtnAnalyze = new HalvexButton(widget_2);
    mBtnAnalyze->setObjectName(QStringLiteral("mBtnAnalyze"));
    mBtnAnalyze->setText(KVPaneCulling::tr("Analyze"));
    horizontalLayout->addWidget(mBtnAnalyze);
    mCheckboxRecurse = new HalvexCheckBox(widget_2);
    mCheckboxRecurse->setObjectName(QStringLiteral("mCheckboxRecurse"));
    mCheckboxRecurse->setText(KVPaneCulling::tr("Include Subfolders"));
    horizontalLayout->addWidget(mCheckboxRecurse);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mLabelGroupStats = new HalvexLabel(widget_2);
    mLabelGroupStats->setObjectName(QStringLiteral("mLabelGroupStats"));
    // Placeholder text: the constructor hides the label, and onDidLoadGroup writes the real
    // position when it shows it.
    mLabelGroupStats->setText(KVPaneCulling::tr("Label"));
    horizontalLayout->addWidget(mLabelGroupStats);
    frame = new HalvexFrame(widget_2);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setCornerShape(kHalvexCornerAll);
    horizontalLayout_2 = new QHBoxLayout(frame);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    mBtnPrevious = stepButton(frame, "mBtnPrevious", Qt::LeftArrow, KVPaneCulling::tr("Previous group"));
    horizontalLayout_2->addWidget(mBtnPrevious);
    mBtnNext = stepButton(frame, "mBtnNext", Qt::RightArrow, KVPaneCulling::tr("Next group"));
    horizontalLayout_2->addWidget(mBtnNext);
    horizontalLayout->addWidget(frame);
    verticalLayout_2->addWidget(widget_2);

    mWidgetThresholds = new KVCullThresholds(mControls);
    mWidgetThresholds->setObjectName(QStringLiteral("mWidgetThresholds"));
    verticalLayout_2->addWidget(mWidgetThresholds);

    widget_3 = row(mControls, "widget_3", horizontalLayout_3, "horizontalLayout_3");
    mBtnSelects = categoryButton(widget_3, "mBtnSelects", KVPaneCulling::tr("Selects"), kHalvexColorCategorySelects);
    horizontalLayout_3->addWidget(mBtnSelects);
    mBtnDupes = categoryButton(widget_3, "mBtnDupes", KVPaneCulling::tr("Dupes"), kHalvexColorCategoryDupes);
    horizontalLayout_3->addWidget(mBtnDupes);
    mBtnEyesClosed = categoryButton(widget_3, "mBtnEyesClosed", KVPaneCulling::tr("Eyes Closed"),
                                    kHalvexColorCategoryEyesClosed);
    horizontalLayout_3->addWidget(mBtnEyesClosed);
    mBtnBlurryPhotos = categoryButton(widget_3, "mBtnBlurryPhotos", KVPaneCulling::tr("Blurry Photos"),
                                      kHalvexColorCategoryBlurry);
    horizontalLayout_3->addWidget(mBtnBlurryPhotos);
    // This spacer must stay the last item of the row, as must the one in widget_5:
    // fitCategoryButtons inserts the buttons it moves just before the last item.
    horizontalLayout_3->addItem(new QSpacerItem(201, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addWidget(widget_3);
    widget_5 = row(mControls, "widget_5", horizontalLayout_5, "horizontalLayout_5");
    horizontalLayout_5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The hidden state doubles as the record of the arrangement. Hidden means that the four
    // buttons share widget_3, which is where they have just been put, so the row has to start
    // hidden.
    widget_5->hide();
    verticalLayout_2->addWidget(widget_5);

    widget_4 = row(mControls, "widget_4", horizontalLayout_4, "horizontalLayout_4");
    mLabelFolder = new HalvexLabel(widget_4);
    mLabelFolder->setObjectName(QStringLiteral("mLabelFolder"));
    mLabelFolder->setText(KVPaneCulling::tr("Folder:"));
    horizontalLayout_4->addWidget(mLabelFolder);
    mLabelAnalyzePath = new HalvexLabel(widget_4);
    mLabelAnalyzePath->setObjectName(QStringLiteral("mLabelAnalyzePath"));
    // Eliding in the middle keeps both the start of a long path and its last folder readable.
    mLabelAnalyzePath->setElideMode(Qt::ElideMiddle);
    horizontalLayout_4->addWidget(mLabelAnalyzePath);
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addWidget(widget_4);

    mLabelProblem = new HalvexLabel(mControls);
    mLabelProblem->setObjectName(QStringLiteral("mLabelProblem"));
    mLabelProblem->setLabelStyle(kHalvexLabelStyleWarning);
    mLabelProblem->setWordWrap(true);
    mLabelProblem->hide();
    verticalLayout_2->addWidget(mLabelProblem);

    mPane->setControls(mControls);
    verticalLayout->addWidget(mPane);
}

// Leaves the pane without a controller: the step and category buttons stay disabled, and handlers
// that need the controller return early or fall back until initialize has run.
KVPaneCulling::KVPaneCulling() : HalvexPaneControlsWidget(nullptr), mForm(new Form)
{
    mForm->setupUi(this);

    mForm->mBtnNext->setEnabled(false);
    mForm->mBtnPrevious->setEnabled(false);
    for (HalvexButton* button : {mForm->mBtnSelects, mForm->mBtnDupes, mForm->mBtnEyesClosed, mForm->mBtnBlurryPhotos})
        button->setEnabled(false);
    mForm->mLabelGroupStats->hide();

    connect(mForm->mBtnAnalyze, &QPushButton::clicked, this, &KVPaneCulling::onAnalyze);
    connect(mForm->mBtnNext, &QToolButton::clicked, this, &KVPaneCulling::onNextGroup);
    connect(mForm->mBtnPrevious, &QToolButton::clicked, this, &KVPaneCulling::onPreviousGroup);

    // The button ids are the category values themselves. onIdClicked casts an id back to a
    // category and showCategory compares the two, so a new button needs its category as its id.
    mCategoryButtons.addButton(mForm->mBtnSelects, kKVCullCategorySelects);
    mCategoryButtons.addButton(mForm->mBtnDupes, kKVCullCategoryDupes);
    mCategoryButtons.addButton(mForm->mBtnEyesClosed, kKVCullCategoryEyesClosed);
    mCategoryButtons.addButton(mForm->mBtnBlurryPhotos, kKVCullCategoryBlurry);
    connect(&mCategoryButtons, &QButtonGroup::idClicked, this, &KVPaneCulling::onIdClicked);
    // The category row takes the pane's width instead of widening the pane to its buttons;
    // fitCategoryButtons makes room for them.
    mForm->widget_3->setSizePolicy(QSizePolicy::Ignored, mForm->widget_3->sizePolicy().verticalPolicy());
    // The row is a plain QWidget, so the pane watches its resize events through a filter instead
    // of a subclass.
    mForm->widget_3->installEventFilter(this);
}

KVPaneCulling::~KVPaneCulling()
{
    // Form is a struct of plain pointers without a destructor of its own, so this frees the struct
    // and not the widgets it points to.
    delete mForm;
}

// Call once: the connections are not unique, so a second call would make each slot run twice per
// signal. Without a controller the pane still fills its thresholds from the settings and follows
// settings changes.
int KVPaneCulling::initialize()
{
    mCtrlr = gKVCtrlr.mCullCtrlr;
    if (mCtrlr) {
        connect(mCtrlr, &KVCullCtrlr::didLoadDuplicateGroup, this, &KVPaneCulling::onDidLoadGroup);
        connect(mCtrlr, &KVCullCtrlr::cullAnalyzeStart, this, &KVPaneCulling::onCullAnalyzeStart);
        connect(mCtrlr, &KVCullCtrlr::cullAnalyzeComplete, this, &KVPaneCulling::onCullAnalyzeComplete);
        connect(mCtrlr, &KVCullCtrlr::activeSourceDidChange, this, &KVPaneCulling::onActiveSourceDidChange);
        connect(mCtrlr, &KVCullCtrlr::cullCategoryChanged, this, &KVPaneCulling::onCullCategoryChanged);
        connect(mCtrlr, &KVCullCtrlr::cullAnalysisDidChange, this, &KVPaneCulling::onCullAnalysisDidChange);
    }
    connect(&gKVCtrlr, &KVCtrlr::settingsDidChange, this, &KVPaneCulling::onSettingsDidChange);
    showThresholds();
    return kHXStatusOK;
}

// An existing analysis takes precedence over the settings, so the sliders show the values its
// groups were made with. This runs again after a completed run and after a settings change, and
// then replaces whatever the controls showed.
void KVPaneCulling::showThresholds()
{
    KVCullThresholds* thresholds = mForm->mWidgetThresholds;
    const KVCullAnalysis* analysis = mCtrlr ? mCtrlr->mAnalysis.get() : nullptr;
    if (analysis) {
        thresholds->form().mSliderVisualSimilarity->setValue(analysis->mVisualSimilarity);
        thresholds->setTimeBetweenPhotos(analysis->mTimeBetweenPhotos);
        mForm->mCheckboxRecurse->setChecked(analysis->mRecurse);
        return;
    }
    const KVSettings* settings = KVSettings::sharedInstance();
    thresholds->form().mSliderVisualSimilarity->setValue(settings->cullVisualSimilarity());
    thresholds->setTimeBetweenPhotos(settings->cullTimeBetweenPhotos());
    mForm->mCheckboxRecurse->setChecked(settings->cullRecurse());
}

// Starts a run with the values now in the controls, not with the stored settings. The controller
// is tested first, so no confirmation is asked for when there is nothing to run; a declined
// confirmation ends quietly, while a missing source folder gets a message. A failure status is
// only logged here.
void KVPaneCulling::onAnalyze()
{
    if (!mCtrlr || !KVCullCtrlr::confirmAnalyze())
        return;
    if (mCtrlr->mActivePath.isEmpty()) {
        HalvexMessageBox::warning(gKVCtrlr.mMainWindow, gKVHostConfig.productDisplayName(),
                                  tr("The active source must be set in the folders pane."), QMessageBox::Ok,
                                  QMessageBox::NoButton);
        return;
    }
    const KVCullThresholds::Form& thresholds = mForm->mWidgetThresholds->form();
    const int status = mCtrlr->analyze(thresholds.mSliderVisualSimilarity->value(),
                                       thresholds.mSliderTimeBetweenPhotos->value(),
                                       mForm->mCheckboxRecurse->isChecked());
    if (HXStatusIsFailure(status))
        HX_LOG_STATUS(status);
}

void KVPaneCulling::onNextGroup()
{
    if (mCtrlr)
        mCtrlr->nextGroup();
}

void KVPaneCulling::onPreviousGroup()
{
    if (mCtrlr)
        mCtrlr->previousGroup();
}

// The step buttons and the position label go together: a position means something only while
// groups can be stepped through.
void KVPaneCulling::setGroupControls(bool inEnabled)
{
    mForm->mBtnNext->setEnabled(inEnabled);
    mForm->mBtnPrevious->setEnabled(inEnabled);
    mForm->mLabelGroupStats->setVisible(inEnabled);
}

// The stored index counts from 0 and the label from 1: index 3 of 12 groups reads "4 of 12". An
// analysis without groups disables the steps and hides the label, so the text written then is not
// seen.
void KVPaneCulling::onDidLoadGroup()
{
    const KVCullAnalysis* analysis = mCtrlr ? mCtrlr->mAnalysis.get() : nullptr;
    const bool groups = analysis && !analysis->mGroups.isEmpty();
    setGroupControls(groups);
    if (analysis)
        mForm->mLabelGroupStats->setText(tr("%1 of %2").arg(analysis->mGroupIndex + 1).arg(analysis->mGroups.size()));
}

// Needs an analysis and otherwise leaves the buttons as they are; resetting them is left to
// onCullAnalyzeComplete, which also enables Dupes.
void KVPaneCulling::showCounts()
{
    const KVCullAnalysis* analysis = mCtrlr ? mCtrlr->mAnalysis.get() : nullptr;
    if (!analysis)
        return;
    // The setting, not the counts, decides whether Eyes Closed and Blurry can be clicked. With the
    // setting off they still show their numbers but stay disabled.
    const bool secondStage = KVSettings::sharedInstance()->cullDetectEyesClosedAndBlurryPhoto();
    mForm->mBtnSelects->setEnabled(true);
    mForm->mBtnSelects->setText(tr("%1 Selects").arg(analysis->selects().size()));
    // Every count is in place before the row is fitted to their texts.
    mForm->mBtnDupes->setText(tr("%1 Dupes").arg(analysis->mDupesCount));
    mForm->mBtnEyesClosed->setEnabled(secondStage);
    mForm->mBtnEyesClosed->setText(tr("%1 Eyes Closed").arg(analysis->mEyesClosed.size()));
    mForm->mBtnBlurryPhotos->setEnabled(secondStage);
    mForm->mBtnBlurryPhotos->setText(tr("%1 Blurry").arg(analysis->mBlurryPhotos.size()));
    fitCategoryButtons();
}

// Qt delivers a resize event after the new geometry is set, so fitCategoryButtons already reads
// the new width here. The event is not consumed; the base class decides on the result.
bool KVPaneCulling::eventFilter(QObject* inWatched, QEvent* inEvent)
{
    if (inWatched == mForm->widget_3 && inEvent->type() == QEvent::Resize)
        fitCategoryButtons();
    return HalvexPaneControlsWidget::eventFilter(inWatched, inEvent);
}

// Compares the width the four buttons want in one row with the width the row has. With margins of
// 0, a spacing of 6 and buttons of 90, 90, 120 and 100 pixels, 418 are needed: a row 400 wide
// wraps, one 420 wide does not. Call it after changing a button's text, since the size hints
// follow the texts.
void KVPaneCulling::fitCategoryButtons()
{
    QHBoxLayout* first = mForm->horizontalLayout_3;
    const QMargins margins = first->contentsMargins();
    // Four buttons have three gaps between them; a negative spacing counts as none.
    int needed = margins.left() + margins.right() + 3 * std::max(0, first->spacing());
    for (HalvexButton* button : {mForm->mBtnSelects, mForm->mBtnDupes, mForm->mBtnEyesClosed, mForm->mBtnBlurryPhotos})
        needed += button->sizeHint().width();
    // The row's width is the pane's, whichever way the buttons sit, so this settles at once.
    const bool wrap = needed > mForm->widget_3->width();
    // Nothing moves when the arrangement already fits. isHidden is used rather than isVisible,
    // because isVisible is also false while a parent is hidden, as on a tab not showing, and would
    // misreport the arrangement.
    if (wrap == !mForm->widget_5->isHidden())
        return;
    QHBoxLayout* from = wrap ? first : mForm->horizontalLayout_5;
    QHBoxLayout* to = wrap ? mForm->horizontalLayout_5 : first;
    // Eyes Closed goes first so that it stays left of Blurry in both arrangements. Moving back,
    // the first row holds Selects, Dupes and the spacer: Eyes Closed goes in at index 2, then
    // Blurry at index 3, and the spacer is last again. The target layout also takes over the
    // button's parent.
    for (HalvexButton* button : {mForm->mBtnEyesClosed, mForm->mBtnBlurryPhotos}) {
        from->removeWidget(button);
        // Before the row's closing spacer.
        to->insertWidget(to->count() - 1, button);
    }
    mForm->widget_5->setVisible(wrap);
}

// Rebuilds the text from scratch each time, so a problem that has gone disappears and the label
// hides when no line is left.
void KVPaneCulling::showProblem()
{
    // Each on a line of its own: a grade send that failed says nothing about unreadable photos.
    QStringList lines;
    // Does not depend on an analysis, so the controller's message still shows when there is none.
    if (mCtrlr && !mCtrlr->problemText().isEmpty())
        lines << mCtrlr->problemText();
    const KVCullAnalysis* analysis = mCtrlr ? mCtrlr->mAnalysis.get() : nullptr;
    if (analysis && !analysis->mGradesWritten)
        lines << tr("Some grades did not reach Lightroom Classic: press Analyze to send them again.");
    if (analysis && !analysis->mUnreadablePhotos.empty()) {
        const int count = int(analysis->mUnreadablePhotos.size());
        lines << (count == 1 ? tr("1 photo could not be read: its grades in Lightroom Classic were left as they "
                                  "were (the log names it).")
                             : tr("%1 photos could not be read: their grades in Lightroom Classic were left as "
                                  "they were (the log names them).")
                                   .arg(count));
    }
    const QString text = lines.join(QLatin1Char('\n'));
    mForm->mLabelProblem->setText(text);
    mForm->mLabelProblem->setVisible(!text.isEmpty());
}

// Brings the whole pane up to date, with or without an analysis. It undoes the disabling done in
// onCullAnalyzeStart and also serves settings changes, which pass false.
void KVPaneCulling::onCullAnalyzeComplete(bool inUserInitiated)
{
    setEnabled(true);
    const KVCullAnalysis* analysis = mCtrlr ? mCtrlr->mAnalysis.get() : nullptr;
    if (analysis) {
        mForm->mBtnDupes->setEnabled(true);
        showCounts();
        showThresholds();
        showCategory(mCtrlr->mCategory);
        applyCategory();
        // A run the user started ends on the Dupes category. The controller's field is set before
        // the signal because onCullCategoryChanged calls applyCategory, which reads the field and
        // not the argument. When Dupes is already current, the applyCategory call above has done
        // the work.
        if (inUserInitiated && mCtrlr->mCategory != kKVCullCategoryDupes) {
            mCtrlr->mCategory = kKVCullCategoryDupes;
            emit mCtrlr->cullCategoryChanged(kKVCullCategoryDupes);
        }
    } else {
        const struct { HalvexButton* button; QString text; } buttons[] = {
            {mForm->mBtnSelects, tr("Selects")},
            {mForm->mBtnDupes, tr("Dupes")},
            {mForm->mBtnEyesClosed, tr("Eyes Closed")},
            {mForm->mBtnBlurryPhotos, tr("Blurry")}};
        for (const auto& entry : buttons) {
            entry.button->setEnabled(false);
            entry.button->setText(entry.text);
        }
        // The texts have just lost their counts, so buttons that were wrapped may fit one row
        // again.
        fitCategoryButtons();
        showThresholds();
        // Without an analysis there is no group to step to, and no category shows.
        showCategory(kKVCullCategoryNone);
        setGroupControls(false);
    }
    const QString path = mCtrlr ? mCtrlr->mActivePath.path() : QString();
    mForm->mLabelAnalyzePath->setText(path.isEmpty() ? tr("Not Valid") : path);
    showProblem();
}

// Updates that are not final refresh the numbers and the problem text but leave Lightroom's view
// and selection alone; the category is applied again with the final one.
void KVPaneCulling::onCullAnalysisDidChange(bool inFinal)
{
    if (!mCtrlr || !mCtrlr->mAnalysis)
        return;
    showCounts();
    showProblem();
    if (inFinal)
        applyCategory();
}

// Dupes with an analysis loads the current group and leaves the step controls to onDidLoadGroup;
// every other path switches them off. No category selects the target photo and needs neither an
// analysis nor the link, whereas a list of photos needs both.
void KVPaneCulling::applyCategory()
{
    if (!mCtrlr)
        return;
    const KVCullAnalysis* analysis = mCtrlr->mAnalysis.get();
    KVPluginAPI* link = mCtrlr->mPluginAPI;
    const KVCullCategory category = mCtrlr->mCategory;
    // The link's statuses are not looked at here: its commands log their own failures.
    if (category == kKVCullCategoryDupes && analysis) {
        // The group is loaded even without a link; just the change of view is skipped then.
        mCtrlr->loadGroup(analysis->mGroupIndex);
        if (link)
            link->setView(kViewSurvey);
        return;
    }
    setGroupControls(false);
    if (category == kKVCullCategoryNone) {
        mCtrlr->selectTargetPhoto();
        return;
    }
    if (!analysis || !link)
        return;
    QStringList ids;
    if (category == kKVCullCategorySelects) {
        for (const QString& id : analysis->selects())
            ids.append(id);
    } else if (category == kKVCullCategoryEyesClosed) {
        for (const QString& id : analysis->mEyesClosed)
            ids.append(id);
    } else if (category == kKVCullCategoryBlurry) {
        for (const QString& id : analysis->mBlurryPhotos)
            ids.append(id);
    } else {
        // An unknown category, or Dupes without an analysis, never reaches the link.
        return;
    }
    link->setView(kViewGrid);
    // An empty category is sent as an explicit "none" instead of an empty list of ids.
    if (ids.isEmpty()) {
        link->selectPhoto(QStringLiteral("none"));
        return;
    }
    link->setSelectedPhotos(ids);
    link->selectPhoto(QStringLiteral("first"));
}

void KVPaneCulling::showCategory(KVCullCategory inCategory)
{
    // Keeps the button group from emitting while buttons are checked by code, so that onIdClicked
    // does not take the change for a click.
    const QSignalBlocker blocker(&mCategoryButtons);
    for (QAbstractButton* button : mCategoryButtons.buttons())
        button->setChecked(mCategoryButtons.id(button) == inCategory);
}

// Turns a click into a category. If it leaves Dupes checked, the category is Dupes; if it leaves
// Dupes unchecked, the category becomes none and Lightroom goes back to the target photo. An
// unchanged category returns without a signal, so the same photos are not sent again.
void KVPaneCulling::onIdClicked(int inID)
{
    if (!mCtrlr)
        return;
    // The clicked button's own state tells: the group unchecks the others whichever of its two
    // click signals comes first.
    QAbstractButton* clicked = mCategoryButtons.button(inID);
    const auto category = KVCullCategory(clicked && clicked->isChecked() ? inID : kKVCullCategoryNone);
    if (category == mCtrlr->mCategory)
        return;
    mCtrlr->mCategory = category;
    emit mCtrlr->cullCategoryChanged(category);
}

// Disabling the pane disables its child widgets too, so no second run or category change can be
// clicked here until onCullAnalyzeComplete enables it again.
void KVPaneCulling::onCullAnalyzeStart()
{
    setEnabled(false);
}

// Shows the path as received; the "Not Valid" text for an empty path comes from
// onCullAnalyzeComplete.
void KVPaneCulling::onActiveSourceDidChange(QString inPath)
{
    mForm->mLabelAnalyzePath->setText(inPath);
}

// The buttons follow the argument while applyCategory follows the controller's field, so whoever
// emits the signal must have set the field to the same category.
void KVPaneCulling::onCullCategoryChanged(KVCullCategory inCategory)
{
    // Stays in force through applyCategory as well. The blocker inside showCategory restores the
    // state it found, so the group is still blocked after that call.
    const QSignalBlocker blocker(&mCategoryButtons);
    // From the Cull menu the button is checked without a click: the others are unchecked here,
    // so that one category at most shows checked.
    showCategory(inCategory);
    applyCategory();
}

// A settings change can alter the stored thresholds and whether the second-stage buttons are
// enabled, so the full refresh runs. Passing false keeps the current category instead of switching
// to Dupes.
void KVPaneCulling::onSettingsDidChange()
{
    onCullAnalyzeComplete(false);
}
