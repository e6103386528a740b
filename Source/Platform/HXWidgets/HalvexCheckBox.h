#pragma once

#include <QCheckBox>

// A QCheckBox that reports its state as a Qt::CheckState (checkStateChanged) and can be set
// without reporting.
class HalvexCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit HalvexCheckBox(QWidget* inParent = nullptr);
    explicit HalvexCheckBox(const QString& inText, QWidget* inParent = nullptr);

    // Set the state without emitting checkStateChanged, stateChanged, toggled or clicked.
    void setCheckStateAndBlockSignals(Qt::CheckState inState);
    void setCheckedAndBlockSignals(bool inChecked);

signals:
    // After every change of the state, by the user or by setCheckState/setChecked.
    void checkStateChanged(Qt::CheckState inState);
};
