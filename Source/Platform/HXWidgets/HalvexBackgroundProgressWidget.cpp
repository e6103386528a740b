#include "HalvexBackgroundProgressWidget.h"

#include "HalvexLabel.h"
#include "HalvexStyleTheme.h"
#include "HalvexToolButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>

namespace {

// Steps of the bar for fraction-fed items.
const int kFractionScale = 1000;

// A small cross, white (the tool button tints it).
QImage crossImage()
{
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7, 7), QPointF(17, 17));
    p.drawLine(QPointF(17, 7), QPointF(7, 17));
    p.end();
    image.setDevicePixelRatio(2.0);
    return image;
}

int fractionValue(double inFraction)
{
    return int(qBound(0.0, inFraction, 1.0) * kFractionScale + 0.5);
}

} // namespace

HalvexBackgroundProgressWidget::HalvexBackgroundProgressWidget(QWidget* inParent)
    : QWidget(inParent),
      mText(new HalvexLabel(this)),
      mBar(new QProgressBar(this)),
      mMore(new HalvexLabel(this)),
      mCancel(new HalvexToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 4, 0);
    layout->setSpacing(8);
    mText->setLabelStyle(kHalvexLabelStyleSecondary);
    mText->setElideMode(Qt::ElideRight);
    mText->setMinimumWidth(120);
    mText->setMaximumWidth(220);
    mBar->setTextVisible(false);
    mBar->setFixedSize(90, 4);
    mMore->setLabelStyle(kHalvexLabelStyleSecondary);
    mCancel->setIconSize(QSize(12, 12));
    mCancel->setFixedSize(20, 20);
    mCancel->setIconOnOffPixmap(crossImage(), kHalvexTintAll);
    mCancel->setToolTip(tr("Cancel"));
    layout->addWidget(mText, 1);
    layout->addWidget(mBar, 0, Qt::AlignVCenter);
    layout->addWidget(mMore);
    layout->addWidget(mCancel);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(mCancel, &QToolButton::clicked, this, &HalvexBackgroundProgressWidget::cancelCurrent);
    refresh();
}

HalvexBackgroundProgressWidget::~HalvexBackgroundProgressWidget() = default;

HalvexBackgroundProgressWidget::Item* HalvexBackgroundProgressWidget::find(const QString& inName)
{
    for (Item& item : mItems) {
        if (item.name == inName)
            return &item;
    }
    return nullptr;
}

void HalvexBackgroundProgressWidget::addProgressItem(const QString& inName, bool inCancelable, int inValue,
                                                     int inMinimum, int inMaximum)
{
    Item* item = find(inName);
    if (!item) {
        mItems.append(Item());
        item = &mItems.last();
        item->name = inName;
        item->text = inName;
    }
    item->cancelable = inCancelable;
    item->value = inValue;
    item->minimum = inMinimum;
    item->maximum = inMaximum;
    refresh();
}

void HalvexBackgroundProgressWidget::removeProgressItem(const QString& inName)
{
    mItems.removeIf([&inName](const Item& inItem) { return inItem.name == inName; });
    refresh();
}

void HalvexBackgroundProgressWidget::updateProgressItem(const QString& inName, int inValue, const QString& inText,
                                                        int inMinimum, int inMaximum)
{
    Item* item = find(inName);
    if (!item)
        return;
    item->value = inValue;
    item->minimum = inMinimum;
    item->maximum = inMaximum;
    if (!inText.isEmpty())
        item->text = inText;
    refresh();
}

void HalvexBackgroundProgressWidget::getCurrentProgressItem(QString& outName) const
{
    outName = currentProgressItem();
}

QString HalvexBackgroundProgressWidget::currentProgressItem() const
{
    return mItems.isEmpty() ? QString() : mItems.first().name;
}

bool HalvexBackgroundProgressWidget::hasProgressItem(const QString& inName) const
{
    return const_cast<HalvexBackgroundProgressWidget*>(this)->find(inName) != nullptr;
}

void HalvexBackgroundProgressWidget::cancelCurrent()
{
    if (mItems.isEmpty())
        return;
    Item& item = mItems.first();
    if (!item.cancelable || item.cancelRequested)
        return;
    item.cancelRequested = true;
    const QString name = item.name;
    refresh();
    emit progressCanceled(name);
}

void HalvexBackgroundProgressWidget::onJobAdded(int, const QString& inProgressItemID, const QString& inTitle,
                                                double inFraction)
{
    addProgressItem(inProgressItemID, true, fractionValue(inFraction), 0, kFractionScale);
    if (!inTitle.isEmpty())
        updateProgressItem(inProgressItemID, fractionValue(inFraction), inTitle, 0, kFractionScale);
}

void HalvexBackgroundProgressWidget::onJobProgress(int, const QString& inProgressItemID, const QString& inTitle,
                                                   double inFraction, const QString& inText)
{
    QString text = inTitle;
    if (!inText.isEmpty())
        text = inTitle.isEmpty() ? inText : QStringLiteral("%1 \u2013 %2").arg(inTitle, inText);
    updateProgressItem(inProgressItemID, fractionValue(inFraction), text, 0, kFractionScale);
}

void HalvexBackgroundProgressWidget::onJobFinished(int, const QString& inProgressItemID, const QString&, double, int)
{
    removeProgressItem(inProgressItemID);
}

void HalvexBackgroundProgressWidget::refresh()
{
    setVisible(!mItems.isEmpty());
    if (mItems.isEmpty()) {
        mText->clear();
        mMore->clear();
        mBar->setRange(0, 1);
        mBar->setValue(0);
        return;
    }
    const Item& item = mItems.first();
    mText->setText(item.cancelRequested ? tr("Cancelling %1\u2026").arg(item.text) : item.text);
    if (item.maximum > item.minimum) {
        mBar->setRange(item.minimum, item.maximum);
        mBar->setValue(qBound(item.minimum, item.value, item.maximum));
    } else {
        mBar->setRange(0, 0);  // busy
    }
    mCancel->setEnabled(item.cancelable && !item.cancelRequested);
    const int others = int(mItems.size()) - 1;
    mMore->setVisible(others > 0);
    mMore->setText(others > 0 ? QStringLiteral("+%1").arg(others) : QString());
    QStringList lines;
    for (const Item& each : mItems) {
        const int percent = each.maximum > each.minimum
                                ? int(100.0 * (each.value - each.minimum) / (each.maximum - each.minimum) + 0.5)
                                : -1;
        lines.append(percent >= 0 ? QStringLiteral("%1 (%2%)").arg(each.text).arg(percent) : each.text);
    }
    setToolTip(lines.join(QLatin1Char('\n')));
}
