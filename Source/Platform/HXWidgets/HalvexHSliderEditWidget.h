#pragma once

#include <QWidget>

class HalvexLabel;
class HalvexLineEdit;
class QHBoxLayout;
class QSlider;

// A horizontal slider with a caption on its left and a numeric field on its right, all in the
// widget's own QHBoxLayout (owners may insert widgets beside the field). The default range is
// 0 to 100 with value 0.
//
// Notifications: valueChanging while the user drags; valueChanged when a change is done (the
// handle released, a key or click on the groove, a number entered, and every setValue call,
// also one that repeats the current value). The ...AndBlockSignals setters report nothing.
// The wheel steps the slider only while it has focus (HalvexWheelFocus).
class HalvexHSliderEditWidget : public QWidget {
    Q_OBJECT
public:
    explicit HalvexHSliderEditWidget(QWidget* inParent = nullptr);
    ~HalvexHSliderEditWidget() override;

    void setLabelText(const QString& inText);
    QString labelText() const;
    void setLabelObjectName(const QString& inName);
    // Width reserved for the caption, so the sliders of a column line up (default 144).
    void setLabelMinimumWidth(int inWidth);

    void setMinimum(int inMinimum);
    void setMaximum(int inMaximum);
    void setRange(int inMinimum, int inMaximum);
    int minimum() const { return mMinimum; }
    int maximum() const { return mMaximum; }

    void setValue(int inValue);
    void setValueAndBlockSignals(int inValue);
    int value() const { return mValue; }

    HalvexLabel* label() const { return mLabel; }
    QSlider* slider() const { return mSlider; }
    HalvexLineEdit* lineEdit() const { return mLineEdit; }
    QHBoxLayout* rowLayout() const { return mLayout; }

signals:
    void valueChanging(int inValue);
    void valueChanged(int inValue);
    void labelDoubleClicked();

protected:
    // The slider's positions. The plain slider maps each value to itself; the stepped sliders
    // map positions to the entries of their step list.
    virtual int positionCount() const;
    virtual int positionForValue(int inValue) const;
    virtual int valueForPosition(int inPosition) const;
    virtual QString displayText(int inValue) const;
    // Call after the mapping changed (a new step list).
    void refreshSlider();
    // Stores the value (clamped to the range) and shows it; true when it differs.
    bool storeValue(int inValue);

    int mMinimum = 0;
    int mMaximum = 100;
    int mValue = 0;

private:
    void onSliderMoved(int inPosition);
    void onSliderReleased();
    void onEditingFinished();
    void showValue();

    QHBoxLayout* mLayout;
    HalvexLabel* mLabel;
    QSlider* mSlider;
    HalvexLineEdit* mLineEdit;
    int mValueAtPress = 0;
};
