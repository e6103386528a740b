/*
 * Keeps one integer, mValue, in step with a slider and a numeric field. Setters, slider moves and
 * typed numbers all pass through a clamp to mMinimum..mMaximum before they reach mValue and the
 * display. Writes from the code to the slider are made with its signals blocked, so they do not
 * come back through onSliderMoved. The slider itself counts positions from 0, and the virtual
 * mapping functions turn these into values, so a subclass can change the scale and leave the
 * signal logic alone.
 */
#include "HalvexHSliderEditWidget.h"

#include "HalvexFont.h"
#include "HalvexLabel.h"
#include "HalvexLineEdit.h"
#include "HalvexWheelFocus.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QSignalBlocker>
#include <QSlider>

HalvexHSliderEditWidget::HalvexHSliderEditWidget(QWidget* inParent)
    : QWidget(inParent),
      mLayout(new QHBoxLayout(this)),
      mLabel(new HalvexLabel(this)),
      mSlider(new QSlider(Qt::Horizontal, this)),
      mLineEdit(new HalvexLineEdit(this))
{
    mLayout->setContentsMargins(0, 2, 0, 2);
    mLayout->setSpacing(8);
    mLabel->setMinimumWidth(144);
    mLineEdit->setNumeric(true);
    mLineEdit->setFixedWidth(44);
    mLineEdit->setValidator(new QIntValidator(mLineEdit));
    // A click or Tab gives the slider focus, and only then does the wheel step it.
    HalvexWheelFocus::guard(mSlider);
    mSlider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mLayout->addWidget(mLabel);
    mLayout->addWidget(mSlider, 1);
    mLayout->addWidget(mLineEdit);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(mLabel, &HalvexLabel::doubleClicked, this, &HalvexHSliderEditWidget::labelDoubleClicked);
    connect(mSlider, &QSlider::valueChanged, this, &HalvexHSliderEditWidget::onSliderMoved);
    // onSliderReleased compares with this value, so a drag that ends where it began reports no
    // valueChanged.
    connect(mSlider, &QSlider::sliderPressed, this, [this] { mValueAtPress = mValue; });
    connect(mSlider, &QSlider::sliderReleased, this, &HalvexHSliderEditWidget::onSliderReleased);
    connect(mLineEdit, &QLineEdit::editingFinished, this, &HalvexHSliderEditWidget::onEditingFinished);
    // Virtual calls made in a constructor reach this class's mapping, so a subclass with its own
    // mapping has to call refreshSlider again once it is built.
    refreshSlider();
}

HalvexHSliderEditWidget::~HalvexHSliderEditWidget() = default;

void HalvexHSliderEditWidget::setLabelText(const QString& inText) { mLabel->setText(inText); }
QString HalvexHSliderEditWidget::labelText() const { return mLabel->text(); }
void HalvexHSliderEditWidget::setLabelObjectName(const QString& inName) { mLabel->setObjectName(inName); }
void HalvexHSliderEditWidget::setLabelMinimumWidth(int inWidth) { mLabel->setMinimumWidth(inWidth); }

void HalvexHSliderEditWidget::setMinimum(int inMinimum)
{
    // The other bound gives way: with 0 to 100, setMinimum(150) makes the range 150 to 150.
    setRange(inMinimum, qMax(inMinimum, mMaximum));
}

void HalvexHSliderEditWidget::setMaximum(int inMaximum)
{
    setRange(qMin(mMinimum, inMaximum), inMaximum);
}

void HalvexHSliderEditWidget::setRange(int inMinimum, int inMaximum)
{
    mMinimum = inMinimum;
    mMaximum = qMax(inMinimum, inMaximum);
    // The cast relies on the field keeping the QIntValidator that the constructor gave it.
    static_cast<QIntValidator*>(const_cast<QValidator*>(mLineEdit->validator()))->setRange(mMinimum, mMaximum);
    // The slider needs its new positions before storeValue shows the clamped value. With value 80
    // and a new range of 0 to 50, the value becomes 50 and is reported.
    refreshSlider();
    if (storeValue(mValue))
        emit valueChanged(mValue);
}

void HalvexHSliderEditWidget::setValue(int inValue)
{
    storeValue(inValue);
    emit valueChanged(mValue);
}

void HalvexHSliderEditWidget::setValueAndBlockSignals(int inValue)
{
    storeValue(inValue);
}

int HalvexHSliderEditWidget::positionCount() const { return mMaximum - mMinimum + 1; }
int HalvexHSliderEditWidget::positionForValue(int inValue) const { return inValue - mMinimum; }
int HalvexHSliderEditWidget::valueForPosition(int inPosition) const { return mMinimum + inPosition; }
QString HalvexHSliderEditWidget::displayText(int inValue) const { return QString::number(inValue); }

void HalvexHSliderEditWidget::refreshSlider()
{
    const QSignalBlocker blocker(mSlider);
    // The range 0 to 100 has 101 positions, so last is 100 and the page step 10. The lower limits
    // cover a mapping with no positions or fewer than ten.
    const int last = qMax(0, positionCount() - 1);
    mSlider->setRange(0, last);
    mSlider->setPageStep(qMax(1, (last + 1) / 10));
    showValue();
}

bool HalvexHSliderEditWidget::storeValue(int inValue)
{
    const int value = qBound(mMinimum, inValue, mMaximum);
    const bool changed = value != mValue;
    mValue = value;
    showValue();
    return changed;
}

void HalvexHSliderEditWidget::showValue()
{
    {
        const QSignalBlocker blocker(mSlider);
        mSlider->setValue(positionForValue(mValue));
    }
    mLineEdit->setText(displayText(mValue));
}

void HalvexHSliderEditWidget::onSliderMoved(int inPosition)
{
    const int value = valueForPosition(inPosition);
    mValue = qBound(mMinimum, value, mMaximum);
    mLineEdit->setText(displayText(mValue));
    // A drag ends in onSliderReleased, which reports the final value; a move without the handle
    // held has no release to wait for.
    if (mSlider->isSliderDown())
        emit valueChanging(mValue);
    else
        emit valueChanged(mValue);
}

void HalvexHSliderEditWidget::onSliderReleased()
{
    if (mValue != mValueAtPress)
        emit valueChanged(mValue);
}

void HalvexHSliderEditWidget::onEditingFinished()
{
    bool ok = false;
    const int typed = mLineEdit->text().toInt(&ok);
    if (!ok) {
        showValue();
        return;
    }
    // Storing rewrites the text even when the value stays: "007" typed over 7 becomes "7" without
    // a signal.
    if (storeValue(typed))
        emit valueChanged(mValue);
}
