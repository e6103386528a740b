#pragma once

#include <QTabWidget>

// A QTabWidget in the kit's look that can size itself to the current page alone, so a dialog
// with a fixed-size layout follows the page the user is on.
class HalvexTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit HalvexTabWidget(QWidget* inParent = nullptr);

    void setAdjustSizeToCurrentIndex(bool inAdjust);
    bool adjustSizeToCurrentIndex() const { return mAdjust; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void tabInserted(int inIndex) override;

private:
    void updatePagePolicies();
    QSize sizeForPage(const QSize& inPage, const QSize& inBar) const;

    bool mAdjust = false;
};
