#pragma once

#include <QButtonGroup>

class QAbstractButton;

// The Culling pane's four category buttons: not exclusive, so every button may be unchecked,
// yet a click leaves at most one checked, since it unchecks the others (when set to).
class KVCategoryBtnGroup : public QButtonGroup {
    Q_OBJECT
public:
    KVCategoryBtnGroup();
    ~KVCategoryBtnGroup() override;

    bool mUncheckOthersOnClick = true;

protected slots:
    void buttonClicked(QAbstractButton* inButton);
};
