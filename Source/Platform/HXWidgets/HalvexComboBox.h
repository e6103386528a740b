#pragma once

#include <QComboBox>

// A QComboBox in the kit's look, with a setter that reports nothing. The wheel changes it only
// while it has focus (HalvexWheelFocus).
class HalvexComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit HalvexComboBox(QWidget* inParent = nullptr);

    void setCurrentIndexAndBlockSignals(int inIndex);
};
