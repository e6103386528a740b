#pragma once

#include <QWidget>

// A row of stars for a rating from 0 to the maximum (5). Clicking star n sets n; clicking the
// star of the current rating clears it to 0; the keys 0 to 5 set the rating directly.
class HalvexRatingWidget : public QWidget {
    Q_OBJECT
public:
    explicit HalvexRatingWidget(QWidget* inParent = nullptr);

    // Clamped to 0 .. maximumRating; emits ratingChanged when the value changes.
    void setRating(int inRating);
    int rating() const { return mRating; }
    int maximumRating() const { return kMaximumRating; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int kMaximumRating = 5;

signals:
    void ratingChanged(int inRating);

protected:
    void paintEvent(QPaintEvent* inEvent) override;
    void mousePressEvent(QMouseEvent* inEvent) override;
    void mouseMoveEvent(QMouseEvent* inEvent) override;
    void leaveEvent(QEvent* inEvent) override;
    void keyPressEvent(QKeyEvent* inEvent) override;

private:
    int starAt(const QPoint& inPos) const;
    QRectF starRect(int inIndex) const;

    int mRating = 0;
    int mHover = 0;   // star under the mouse, 1-based; 0 for none
};
