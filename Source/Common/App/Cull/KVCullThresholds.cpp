/*
 * Builds a panel of two sliders and keeps the text beside and below them in step with their
 * values. Form::setupUi creates and lays out the widgets; the constructor then gives them ranges,
 * steps and connections and writes the first texts. Later changes arrive through the slots, or for
 * the time also through setTimeBetweenPhotos. The static functions turn a number into its text
 * without touching a widget, so the same value reads the same whichever way it came.
 */
#include "KVCullThresholds.h"

#include "HXWidgets/HalvexGradientSteppedHSliderEditWidget.h"
#include "HXWidgets/HalvexHSliderEditWidget.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexLineEdit.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QTime>
#include <QVBoxLayout>

namespace {

const int kVisualSimilarityMaximum = 4;

// Time help texts: up to kSmallerStacksSeconds the window is short enough for smaller stacks,
// from kLargerStacksSeconds on it gives larger ones.
const int kSmallerStacksSeconds = 30;
const int kLargerStacksSeconds = 119;

// Pixels beside the clock text, as a numeric field has beside its number.
const int kClockPadding = 4;

const int kSecondsPerMinute = 60;
const int kSecondsPerHour = 3600;

// The time steps: every second to a minute, every quarter minute to (but not including)
// half an hour, then every minute to an hour.
const int kQuarterMinute = 15;
// The last quarter-minute step is 1785 (29:45) and the next step is 1860 (31:00), so 1800 itself
// is not in the list.
const int kQuarterMinutesEnd = 1800;
const int kMinuteStepsStart = 1860;

void makeItalic(HalvexLabel* inLabel)
{
    // Changes a copy of the label's own font, so family and size stay as they were.
    QFont font = inLabel->font();
    font.setItalic(true);
    inLabel->setFont(font);
}

} // namespace

// Every widget gets inWidget as its parent, so Qt deletes them with it and Form merely points at
// them. The order of the addWidget calls is the order from top to bottom.
void KVCullThresholds::Form::setupUi(QWidget* inWidget)
{
    if (inWidget->objectName().isEmpty())
        inWidget->setObjectName(QStringLiteral("KVCullThresholds"));
    inWidget->resize(396, 146);
    inWidget->setWindowTitle(KVCullThresholds::tr("Form"));

    verticalLayout = new QVBoxLayout(inWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    mSliderVisualSimilarity = new HalvexHSliderEditWidget(inWidget);
    mSliderVisualSimilarity->setObjectName(QStringLiteral("mSliderVisualSimilarity"));
    mSliderVisualSimilarity->setMinimumSize(154, 0);
    mSliderVisualSimilarity->setLabelText(KVCullThresholds::tr("Visual similarity"));
    mSliderVisualSimilarity->setLabelObjectName(QStringLiteral("mLabelVisualSimilarity"));
    verticalLayout->addWidget(mSliderVisualSimilarity);

    mLabelVisualSimilarityHelp = new HalvexLabel(inWidget);
    mLabelVisualSimilarityHelp->setObjectName(QStringLiteral("mLabelVisualSimilarityHelp"));
    // Only a filler: the constructor replaces it, as it does the other help line's text.
    mLabelVisualSimilarityHelp->setText(KVCullThresholds::tr("Label"));
    verticalLayout->addWidget(mLabelVisualSimilarityHelp);

    mSliderTimeBetweenPhotos = new HalvexGradientSteppedHSliderEditWidget(inWidget);
    mSliderTimeBetweenPhotos->setObjectName(QStringLiteral("mSliderTimeBetweenPhotos"));
    mSliderTimeBetweenPhotos->setMinimumSize(154, 0);
    mSliderTimeBetweenPhotos->setLabelText(KVCullThresholds::tr("Time Between Photos"));
    mSliderTimeBetweenPhotos->setLabelObjectName(QStringLiteral("mLabelTimeBetweenPhotos"));
    verticalLayout->addWidget(mSliderTimeBetweenPhotos);

    mLabelTimeBetweenPhotosHelp = new HalvexLabel(inWidget);
    mLabelTimeBetweenPhotosHelp->setObjectName(QStringLiteral("mLabelTimeBetweenPhotosHelp"));
    mLabelTimeBetweenPhotosHelp->setText(KVCullThresholds::tr("Label"));
    verticalLayout->addWidget(mLabelTimeBetweenPhotosHelp);
}

KVCullThresholds::KVCullThresholds(QWidget* inParent) : QWidget(inParent), mForm(new Form)
{
    mForm->setupUi(this);

    HalvexHSliderEditWidget* visual = mForm->mSliderVisualSimilarity;
    visual->setMinimum(0);
    visual->setMaximum(kVisualSimilarityMaximum);
    visual->setValue(0);
    makeItalic(mForm->mLabelVisualSimilarityHelp);
    connect(visual, &HalvexHSliderEditWidget::valueChanging, this, &KVCullThresholds::onVisualSimilarityChanging);
    connect(visual, &HalvexHSliderEditWidget::valueChanged, this, &KVCullThresholds::onVisualSimilarityChanged);
    // The value was set before the signals were connected, so no slot has written this text yet.
    mForm->mLabelVisualSimilarityHelp->setText(visualSimilarityHelpText(visual->value()));

    HalvexGradientSteppedHSliderEditWidget* time = mForm->mSliderTimeBetweenPhotos;
    const QVector<int> steps = timeSteps();
    time->setSteppedValues(steps.constData(), int(steps.size()));
    time->setValue(0);
    makeItalic(mForm->mLabelTimeBetweenPhotosHelp);
    // The clock text takes the place of the slider's number. Both sliders' trailing fields get
    // the clock's width, so their grooves end in one line.
    mTimeLabel = new HalvexLabel(nullptr);
    mTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The wider of the number field and the longest clock text wins: with a field of 40 pixels and
    // a text of 52, both trailing fields become 56 wide.
    const int fieldWidth = qMax(time->lineEdit()->width(),
                                mTimeLabel->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + kClockPadding);
    mTimeLabel->setFixedWidth(fieldWidth);
    visual->lineEdit()->setFixedWidth(fieldWidth);
    QHBoxLayout* row = time->rowLayout();
    // The label goes in just before the number field, whose position has to be looked up while it
    // is still in the row. Hiding the field afterwards frees its room, and the label stands in its
    // place.
    row->insertWidget(row->indexOf(time->lineEdit()), mTimeLabel, 0);
    time->lineEdit()->hide();
    connect(time, &HalvexHSliderEditWidget::valueChanging, this, &KVCullThresholds::onTimeBetweenPhotosChanging);
    connect(time, &HalvexHSliderEditWidget::valueChanged, this, &KVCullThresholds::onTimeBetweenPhotosChanged);
    showTime(time->value());
}

KVCullThresholds::~KVCullThresholds()
{
    // Frees only the struct of pointers; the widgets are children of this one and go with it.
    delete mForm;
}

QVector<int> KVCullThresholds::timeSteps()
{
    QVector<int> steps;
    for (int s = 0; s <= kSecondsPerMinute; ++s)
        steps.append(s);
    // Starts at 75 because the loop above has already added 60; a repeated value would give the
    // slider two steps for one time.
    for (int s = kSecondsPerMinute + kQuarterMinute; s < kQuarterMinutesEnd; s += kQuarterMinute)
        steps.append(s);
    for (int s = kMinuteStepsStart; s <= kSecondsPerHour; s += kSecondsPerMinute)
        steps.append(s);
    return steps;
}

QString KVCullThresholds::timeText(int inSeconds)
{
    // 3725 seconds give 3725 / 3600 = 1 hour, 125 / 60 = 2 minutes and 5 seconds, shown as
    // 01:02:05. A negative input gives a negative part and 86400 gives hour 24; QTime takes
    // neither as valid.
    const QTime time(inSeconds / kSecondsPerHour, (inSeconds % kSecondsPerHour) / kSecondsPerMinute,
                     inSeconds % kSecondsPerMinute);
    if (!time.isValid())
        return QString();
    return QLocale().toString(time, QStringLiteral("hh:mm:ss"));
}

QString KVCullThresholds::visualSimilarityHelpText(int inLevel)
{
    if (inLevel <= 0)
        return tr("Off");
    if (inLevel == 1)
        return tr("Larger Stacks");
    if (inLevel == 2)
        return tr("Average Stacks");
    // Levels 3 and 4 share this text. A higher level means smaller stacks, the opposite direction
    // to the time slider, where a higher value means larger ones.
    return tr("Smaller Stacks");
}

QString KVCullThresholds::timeBetweenPhotosHelpText(int inSeconds)
{
    if (inSeconds <= 0)
        return tr("Off");
    if (inSeconds <= kSmallerStacksSeconds)
        return tr("Smaller Stacks");
    // Average covers 31 to 118 seconds. On the slider's steps, 105 is the last average value and
    // 120 the first larger one.
    if (inSeconds < kLargerStacksSeconds)
        return tr("Average Stacks");
    return tr("Larger Stacks");
}

void KVCullThresholds::setTimeBetweenPhotos(int inSeconds)
{
    // The slider goes first, so that any text a slot writes in response is replaced below. With
    // 1800, which is no step, the clock still reads 00:30:00.
    mForm->mSliderTimeBetweenPhotos->setValue(inSeconds);
    // The argument, not the slider's value: a time that is no step is shown as it is.
    showTime(inSeconds);
}

// Writes clock and help line together from one number, so the two cannot disagree; the
// constructor, the setter and both time slots come through here.
void KVCullThresholds::showTime(int inSeconds)
{
    mTimeLabel->setText(timeText(inSeconds));
    mForm->mLabelTimeBetweenPhotosHelp->setText(timeBetweenPhotosHelpText(inSeconds));
}

void KVCullThresholds::onTimeBetweenPhotosChanging(int inValue)
{
    showTime(inValue);
}

void KVCullThresholds::onTimeBetweenPhotosChanged(int inValue)
{
    showTime(inValue);
}

void KVCullThresholds::onVisualSimilarityChanging(int inValue)
{
    // Both signals of this slider lead to the same text, so the help line is right whichever of
    // them comes last.
    mForm->mLabelVisualSimilarityHelp->setText(visualSimilarityHelpText(inValue));
}

void KVCullThresholds::onVisualSimilarityChanged(int inValue)
{
    mForm->mLabelVisualSimilarityHelp->setText(visualSimilarityHelpText(inValue));
}
