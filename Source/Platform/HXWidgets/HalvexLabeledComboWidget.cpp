/*
 * Lays out a caption and a combo box in a row and acts as a thin front for the combo. Items, index
 * and data live only in the combo, so calls made here and calls on comboBox() see the same state.
 * Both signals are relayed straight from the combo.
 */
#include "HalvexLabeledComboWidget.h"

#include "HalvexComboBox.h"
#include "HalvexLabel.h"

#include <QHBoxLayout>

HalvexLabeledComboWidget::HalvexLabeledComboWidget(QWidget* inParent)
    : QWidget(inParent), mLabel(new HalvexLabel(this)), mCombo(new HalvexComboBox(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    mLabel->setLabelStyle(kHalvexLabelStyleSecondary);
    layout->addWidget(mLabel);
    // The stretch of 1 gives spare width to the combo rather than the caption.
    layout->addWidget(mCombo, 1);
    connect(mCombo, &QComboBox::currentIndexChanged, this, &HalvexLabeledComboWidget::currentIndexChanged);
    connect(mCombo, &QComboBox::activated, this, &HalvexLabeledComboWidget::activated);
}

void HalvexLabeledComboWidget::setLabelText(const QString& inText) { mLabel->setText(inText); }
QString HalvexLabeledComboWidget::labelText() const { return mLabel->text(); }
// As usual with QComboBox, the first item added to an empty combo becomes current, so filling it
// can emit currentIndexChanged.
void HalvexLabeledComboWidget::addItem(const QString& inText, const QVariant& inData) { mCombo->addItem(inText, inData); }
void HalvexLabeledComboWidget::clear() { mCombo->clear(); }
int HalvexLabeledComboWidget::count() const { return mCombo->count(); }
// -1 when no item is current, as after clear().
int HalvexLabeledComboWidget::currentIndex() const { return mCombo->currentIndex(); }
void HalvexLabeledComboWidget::setCurrentIndex(int inIndex) { mCombo->setCurrentIndex(inIndex); }
void HalvexLabeledComboWidget::setCurrentIndexAndBlockSignals(int inIndex)
{
    // The combo's own signals are what this widget forwards, so blocking the combo suffices.
    mCombo->setCurrentIndexAndBlockSignals(inIndex);
}
QString HalvexLabeledComboWidget::currentText() const { return mCombo->currentText(); }
QVariant HalvexLabeledComboWidget::currentData(int inRole) const { return mCombo->currentData(inRole); }
QVariant HalvexLabeledComboWidget::itemData(int inIndex, int inRole) const { return mCombo->itemData(inIndex, inRole); }
// Gives -1 when no item holds the data; handing that to setCurrentIndex deselects the current
// item.
int HalvexLabeledComboWidget::findData(const QVariant& inData, int inRole) const { return mCombo->findData(inData, inRole); }
