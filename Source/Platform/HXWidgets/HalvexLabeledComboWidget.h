#pragma once

#include <QVariant>
#include <QWidget>

class HalvexComboBox;
class HalvexLabel;

// A caption and a combo box on one row ("Learn From  [Current Folder v]"). The item calls
// forward to the combo.
class HalvexLabeledComboWidget : public QWidget {
    Q_OBJECT
public:
    explicit HalvexLabeledComboWidget(QWidget* inParent = nullptr);

    void setLabelText(const QString& inText);
    QString labelText() const;

    void addItem(const QString& inText, const QVariant& inData = QVariant());
    void clear();
    int count() const;
    int currentIndex() const;
    void setCurrentIndex(int inIndex);
    void setCurrentIndexAndBlockSignals(int inIndex);
    QString currentText() const;
    QVariant currentData(int inRole = Qt::UserRole) const;
    QVariant itemData(int inIndex, int inRole = Qt::UserRole) const;
    int findData(const QVariant& inData, int inRole = Qt::UserRole) const;

    HalvexLabel* label() const { return mLabel; }
    HalvexComboBox* comboBox() const { return mCombo; }

signals:
    void currentIndexChanged(int inIndex);
    // The user chose an item (also the current one again).
    void activated(int inIndex);

private:
    HalvexLabel* mLabel;
    HalvexComboBox* mCombo;
};
