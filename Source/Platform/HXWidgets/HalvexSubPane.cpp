/*
 * Stacks a clickable header over a host for the controls and derives what shows from two values,
 * the title and the expanded flag. Setters store their value, then recompute margins, visibility
 * or paint from it. A left click in the header reaches eventFilter, which calls setExpanded; that
 * updates the section first, then emits expandedChanged, and notifies the enclosing pane last.
 */
#include "HalvexSubPane.h"

#include "HalvexCheckBox.h"
#include "HalvexLabel.h"
#include "HalvexPane.h"
#include "HalvexStyle.h"
#include "HalvexStyleTheme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
const int kHeaderHeight = 28;
const int kChevronSpace = 22;
const int kIndentStep = 14;
} // namespace

HalvexSubPane::HalvexSubPane(QWidget* inParent)
    : QWidget(inParent),
      mHeader(new QWidget(this)),
      mHeaderLayout(new QHBoxLayout(mHeader)),
      mTitleLabel(new HalvexLabel(mHeader)),
      mOnOff(new HalvexCheckBox(mHeader)),
      mControlsHost(new QWidget(this)),
      mControlsLayout(new QVBoxLayout(mControlsHost))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mHeader);
    layout->addWidget(mControlsHost, 1);

    mHeader->setFixedHeight(kHeaderHeight);
    mHeader->setCursor(Qt::PointingHandCursor);
    mHeader->installEventFilter(this);
    mHeaderLayout->setContentsMargins(kChevronSpace, 0, 10, 0);
    mHeaderLayout->setSpacing(6);
    mTitleLabel->setLabelStyle(kHalvexLabelStyleBold);
    mHeaderLayout->addWidget(mTitleLabel);
    mHeaderLayout->addStretch(1);
    mHeaderLayout->addWidget(mOnOff);
    // Set before the connection below, so building the section emits no onOffChanged.
    mOnOff->setChecked(true);
    mOnOff->setFocusPolicy(Qt::NoFocus);
    mOnOff->hide();
    connect(mOnOff, &QCheckBox::toggled, this, &HalvexSubPane::onOffChanged);

    mControlsLayout->setSpacing(4);
    updateMargins();
    updateVisibility();
}

HalvexSubPane::~HalvexSubPane() = default;

void HalvexSubPane::setHeaderTitle(const QString& inTitle)
{
    mTitle = inTitle;
    mTitleLabel->setText(inTitle);
    updateMargins();
    updateVisibility();
}

void HalvexSubPane::setControls(QWidget* inControls)
{
    if (mControls == inControls)
        return;
    delete mControls;
    mControls = inControls;
    if (mControls)
        mControlsLayout->addWidget(mControls);
    updateVisibility();
}

void HalvexSubPane::setBodyIndentationLevel(int inLevel)
{
    mIndentation = qMax(0, inLevel);
    updateMargins();
}

void HalvexSubPane::setFirstPane(bool inFirst)
{
    mFirst = inFirst;
    update();
}

void HalvexSubPane::setLastPane(bool inLast)
{
    mLast = inLast;
    // A last section may grow; its controls host has the layout's stretch, so the extra height
    // goes there.
    setSizePolicy(QSizePolicy::Preferred, inLast ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    updateMargins();
}

void HalvexSubPane::setExpanded(bool inExpanded)
{
    if (mExpanded == inExpanded)
        return;
    // The flag changes before the signal and the pane call, so both see the new state.
    mExpanded = inExpanded;
    updateVisibility();
    update();
    emit expandedChanged(mExpanded);
    if (HalvexPane* pane = HalvexPane::paneOf(this))
        pane->subPaneExpandedChanged(this);
}

void HalvexSubPane::setHeaderWidget(QWidget* inWidget)
{
    if (mHeaderWidget == inWidget)
        return;
    delete mHeaderWidget;
    mHeaderWidget = inWidget;
    if (mHeaderWidget)
        mHeaderLayout->addWidget(mHeaderWidget);
}

void HalvexSubPane::setOnOffVisible(bool inVisible) { mOnOff->setVisible(inVisible); }
void HalvexSubPane::setOnOffEnabled(bool inEnabled) { mOnOff->setEnabled(inEnabled); }
bool HalvexSubPane::isOnOffEnabled() const { return mOnOff->isEnabled(); }
// onOffChanged follows from the switch's toggled signal, so setting the value it already has emits
// nothing.
void HalvexSubPane::setOn(bool inOn) { mOnOff->setChecked(inOn); }
bool HalvexSubPane::isOn() const { return mOnOff->isChecked(); }

void HalvexSubPane::updateMargins()
{
    // Controls under a title line up with the title label at level 0. At level 2 the margin is 22
    // + 2 * 14 = 50 pixels, or 12 + 28 = 40 without a title.
    const int left = (mTitle.isEmpty() ? 12 : kChevronSpace) + mIndentation * kIndentStep;
    mControlsLayout->setContentsMargins(left, mTitle.isEmpty() ? 10 : 2, 12, mLast ? 10 : 12);
}

void HalvexSubPane::updateVisibility()
{
    mHeader->setVisible(!mTitle.isEmpty());
    // Without a title there is no header to click, so the user could not open a collapsed section;
    // its controls show whatever mExpanded says.
    mControlsHost->setVisible(mTitle.isEmpty() || mExpanded);
}

void HalvexSubPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const HalvexStyleTheme* theme = HalvexStyleTheme::instance();
    if (!mFirst) {
        painter.setPen(QColor(0, 0, 0, 90));
        painter.drawLine(10, 0, width() - 10, 0);
    }
    if (!mTitle.isEmpty()) {
        // Spans x 4 to 20, inside the 22 pixels the header layout leaves free before the title.
        const QRectF chevron(4, 0, kChevronSpace - 6, kHeaderHeight);
        HalvexStyle::drawChevron(&painter, chevron, mExpanded ? Qt::DownArrow : Qt::RightArrow,
                                 theme->color(kHalvexColorTextSecondary, isEnabled() ? QPalette::Active : QPalette::Disabled), 7);
    }
}

bool HalvexSubPane::eventFilter(QObject* inWatched, QEvent* inEvent)
{
    if (inWatched == mHeader && inEvent->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(inEvent);
        // The header still gets the release when a press on it is dragged elsewhere; the position
        // check makes that a cancel.
        if (mouse->button() == Qt::LeftButton && mHeader->rect().contains(mouse->position().toPoint())) {
            setExpanded(!mExpanded);
            return true;
        }
    }
    return QWidget::eventFilter(inWatched, inEvent);
}
