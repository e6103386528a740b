/*
 * Shows one body widget under a header bar that folds it away. The body holds the name, the on/off
 * state and the expanded state; clicks in the header change them on the body, and the body's
 * signals then update the header, the layout and the preferences. Nothing is stored until
 * restoreState has run with a preferences object, so the body and the object names should be in
 * place before that call. Storing also needs a non-empty paneName and an enclosing HalvexPanes,
 * found through the parent chain.
 */
#include "HalvexPane.h"

#include "HalvexCheckBox.h"
#include "HalvexLabel.h"
#include "HalvexMenu.h"
#include "HalvexPaneControlsWidget.h"
#include "HalvexPanes.h"
#include "HalvexStyle.h"
#include "HalvexStyleTheme.h"
#include "HalvexSubPane.h"
#include "HalvexToolButton.h"
#include "IHalvexPanePreferences.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

// Key of the body's own expanded state. Sub-panes are stored under their object names beside it,
// so none of them should be named "Body".
const char* const HalvexPane::kBodyKey = "Body";

namespace {

// Used by both the header widget's layout and paintEvent, which have to agree: the pane paints the
// bar and the chevron, the header widget only lies over them.
const int kHeaderHeight = 32;
const int kChevronSpace = 24;

// Three dots, white (the tool button tints them).
QImage moreImage()
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The centres fall at x = 7, 16 and 25, which puts the middle dot at the centre of the 32
    // pixels.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(7 + i * 9, 16), 2.6, 2.6);
    p.end();
    // At ratio 2 the 32 pixels make a 16-pixel icon, the button's icon size. It is set after
    // drawing because a painter would otherwise scale the coordinates above by 2.
    image.setDevicePixelRatio(2.0);
    return image;
}

} // namespace

HalvexPane::HalvexPane(QWidget* inParent)
    : QWidget(inParent),
      mHeader(new QWidget(this)),
      mHeaderLayout(new QHBoxLayout(mHeader)),
      mTitle(new HalvexLabel(mHeader)),
      mOnOff(new HalvexCheckBox(mHeader)),
      mOverflowButton(new HalvexToolButton(mHeader)),
      mLayout(new QVBoxLayout(this))
{
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(0);
    // The bar stays at the top of the pane, where the pane paints it, whatever height the
    // stack gives a collapsed pane.
    mLayout->addWidget(mHeader, 0, Qt::AlignTop);

    mHeader->setFixedHeight(kHeaderHeight);
    mHeader->installEventFilter(this);
    mHeaderLayout->setContentsMargins(kChevronSpace, 0, 6, 0);
    mHeaderLayout->setSpacing(4);
    mTitle->setLabelStyle(kHalvexLabelStyleHeader);
    mHeaderLayout->addWidget(mTitle);
    mHeaderLayout->addStretch(1);
    mHeaderLayout->addWidget(mOnOff);
    mHeaderLayout->addWidget(mOverflowButton);
    // Without this, a click on the box would take the keyboard focus from the widget being edited.
    mOnOff->setFocusPolicy(Qt::NoFocus);
    mOnOff->setToolTip(tr("On/Off"));
    mOverflowButton->setIconSize(QSize(16, 16));
    mOverflowButton->setFixedSize(24, 24);
    mOverflowButton->setToolTip(tr("More"));
    mOverflowButton->setIconOnOffPixmap(moreImage(), kHalvexTintAll);
    connect(mOverflowButton, &QToolButton::clicked, this, &HalvexPane::showOverflowMenu);
    connect(mOnOff, &QCheckBox::toggled, this, [this](bool inOn) {
        if (mBody)
            mBody->setOn(inOn);
    });
    setAutoFillBackground(false);
    updateHeader();
}

HalvexPane::~HalvexPane() = default;

void HalvexPane::setBody(HalvexPaneControlsWidget* inBody)
{
    if (mBody == inBody)
        return;
    // The pane owns its body and deletes the old one. The connections go first, so that nothing
    // the body emits while it is destroyed reaches this pane.
    if (mBody) {
        disconnect(mBody, nullptr, this, nullptr);
        delete mBody;
    }
    // The extra widget sits in the header's layout, so it does not go away with the body that
    // created it.
    delete mHeaderExtra;
    mHeaderExtra = nullptr;
    mBody = inBody;
    if (mBody) {
        mBody->setParent(this);
        mBody->setAutoFillBackground(true);
        QPalette p = mBody->palette();
        p.setColor(QPalette::Window, HalvexStyleTheme::instance()->paneBackgroundColor());
        mBody->setPalette(p);
        mLayout->addWidget(mBody, bodyStretch());
        connect(mBody, &HalvexPaneControlsWidget::expandedChanged, this, &HalvexPane::onBodyExpandedChanged);
        connect(mBody, &HalvexPaneControlsWidget::headerNameChanged, this, &HalvexPane::updateHeader);
        connect(mBody, &HalvexPaneControlsWidget::headerDecorationChanged, this, &HalvexPane::updateHeader);
        connect(mBody, &HalvexPaneControlsWidget::onOffChanged, this, &HalvexPane::updateHeader);
        mHeaderExtra = mBody->createHeader();
        if (mHeaderExtra)
            mHeaderLayout->insertWidget(mHeaderLayout->indexOf(mOnOff), mHeaderExtra);
        // Connecting reports nothing about the present state, so a body that arrives collapsed has
        // to be hidden here.
        mBody->setVisible(mBody->isExpanded());
    }
    updateHeader();
}

void HalvexPane::setOverflowMenuVisible(bool inVisible)
{
    if (mBody)
        mBody->setOverflowMenuVisible(inVisible);
}

bool HalvexPane::isOverflowMenuVisible() const { return mBody && mBody->isOverflowMenuVisible(); }

void HalvexPane::setExpanded(bool inExpanded)
{
    if (mBody)
        mBody->setExpanded(inExpanded);
}

bool HalvexPane::isExpanded() const { return mBody && mBody->isExpanded(); }

QString HalvexPane::paneName() const
{
    // This name is the key for stored state: the pane's object name, else the body's, else the
    // header text. With the last, a changed or translated header text means a different key.
    if (!objectName().isEmpty())
        return objectName();
    if (!mBody)
        return QString();
    return mBody->objectName().isEmpty() ? mBody->headerName() : mBody->objectName();
}

void HalvexPane::setUserHidden(bool inHidden)
{
    if (!mSelectable)
        return;
    mUserHidden = inHidden;
    setVisible(!inHidden);
    if (IHalvexPanePreferences* prefs = storingPreferences())
        prefs->setUserHidden(paneName(), inHidden);
    if (HalvexPanes* stack = panes())
        stack->paneVisibilityChanged();
}

HalvexPanes* HalvexPane::panes() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<HalvexPanes*>(w))
            return stack;
    }
    return nullptr;
}

HalvexPane* HalvexPane::paneOf(QWidget* inWidget)
{
    // The search starts at inWidget itself, so a pane is its own answer, whereas panes() starts at
    // the parent.
    for (QWidget* w = inWidget; w; w = w->parentWidget()) {
        if (auto* pane = qobject_cast<HalvexPane*>(w))
            return pane;
    }
    return nullptr;
}

void HalvexPane::buildOverflowMenu(QMenu* inMenu)
{
    if (mBody && inMenu)
        mBody->populateOverflowMenu(inMenu);
}

void HalvexPane::showOverflowMenu()
{
    HalvexMenu menu(this);
    buildOverflowMenu(&menu);
    // exec returns only once the menu has closed, so the menu can live on the stack.
    if (!menu.isEmpty())
        menu.exec(mOverflowButton->mapToGlobal(QPoint(0, mOverflowButton->height())));
}

IHalvexPanePreferences* HalvexPane::storingPreferences() const
{
    if (!mRestored)
        return nullptr;
    HalvexPanes* stack = panes();
    if (!stack || paneName().isEmpty())
        return nullptr;
    return stack->preferences();
}

void HalvexPane::restoreState(IHalvexPanePreferences* inPreferences)
{
    // Off while stored states are applied; otherwise the signals from setExpanded would write them
    // straight back through storingPreferences.
    mRestored = false;
    const QString name = paneName();
    if (inPreferences && !name.isEmpty()) {
        if (mSelectable) {
            mUserHidden = inPreferences->isUserHidden(name);
            setVisible(!mUserHidden);
        }
        if (mBody) {
            bool expanded = mBody->isExpanded();
            // False leaves the body in its current state, as nothing from the preferences is
            // applied then.
            if (inPreferences->getExpanded(name, QString::fromLatin1(kBodyKey), expanded))
                mBody->setExpanded(expanded);
            // findChildren searches the whole tree, so nested sub-panes are restored as well.
            // Those without an object name or a title keep the state they have.
            for (HalvexSubPane* sub : mBody->findChildren<HalvexSubPane*>()) {
                if (sub->objectName().isEmpty() || sub->headerTitle().isEmpty())
                    continue;
                bool subExpanded = sub->isExpanded();
                if (inPreferences->getExpanded(name, sub->objectName(), subExpanded))
                    sub->setExpanded(subExpanded);
            }
        }
    }
    // Later changes are stored only if preferences were given; a null argument turns storing off.
    mRestored = inPreferences != nullptr;
}

void HalvexPane::subPaneExpandedChanged(HalvexSubPane* inSubPane)
{
    if (!inSubPane || inSubPane->objectName().isEmpty())
        return;
    if (IHalvexPanePreferences* prefs = storingPreferences())
        prefs->setExpanded(paneName(), inSubPane->objectName(), inSubPane->isExpanded());
}

int HalvexPane::bodyStretch() const
{
    // A hidden body with a stretch would still make the pane grow (a box layout counts the
    // stretch of hidden items), leaving a collapsed pane taller than its bar.
    return mBody && mBody->isExpanded() ? 1 : 0;
}

// Header clicks, setExpanded and restoreState all arrive here through the body's signal. During a
// restore the store step drops out, but the stack is still told.
void HalvexPane::onBodyExpandedChanged(bool inExpanded)
{
    if (mBody) {
        mBody->setVisible(inExpanded);
        // The stretch has to change along with the visibility: 1 lets an expanded body take the
        // spare height, 0 lets the pane shrink to its bar.
        mLayout->setStretchFactor(mBody, bodyStretch());
    }
    mHeader->update();
    update();
    if (IHalvexPanePreferences* prefs = storingPreferences())
        prefs->setExpanded(paneName(), QString::fromLatin1(kBodyKey), inExpanded);
    if (HalvexPanes* stack = panes())
        stack->paneVisibilityChanged();
}

void HalvexPane::updateHeader()
{
    // Without a body the title is empty and both header buttons are hidden.
    mTitle->setText(mBody ? mBody->headerName() : QString());
    mOverflowButton->setVisible(mBody && mBody->isOverflowMenuVisible());
    mOnOff->setVisible(mBody && mBody->isOnOffVisible());
    if (mBody) {
        // Copying the body's state into the box must not fire toggled, which would call setOn on
        // the body again.
        const QSignalBlocker blocker(mOnOff);
        mOnOff->setChecked(mBody->isOn());
    }
    update();
}

void HalvexPane::paintEvent(QPaintEvent*)
{
    const HalvexStyleTheme* theme = HalvexStyleTheme::instance();
    QPainter painter(this);
    const QRect header(0, 0, width(), kHeaderHeight);
    painter.fillRect(header, theme->color(kHalvexColorPaneHeader));
    painter.fillRect(QRect(0, kHeaderHeight - 1, width(), 1), QColor(0, 0, 0, 110));
    // The chevron's box runs from x = 6 to 22, inside the 24 pixels that the header layout keeps
    // free on its left.
    HalvexStyle::drawChevron(&painter, QRectF(6, 0, kChevronSpace - 8, kHeaderHeight),
                             isExpanded() ? Qt::DownArrow : Qt::RightArrow,
                             theme->color(kHalvexColorTextSecondary, isEnabled() ? QPalette::Active : QPalette::Disabled), 8);
}

bool HalvexPane::eventFilter(QObject* inWatched, QEvent* inEvent)
{
    if (inWatched == mHeader) {
        if (inEvent->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(inEvent);
            // The release has to fall inside the bar, so pressing and dragging away cancels the
            // click.
            if (mouse->button() == Qt::LeftButton && mHeader->rect().contains(mouse->position().toPoint())) {
                setExpanded(!isExpanded());
                return true;
            }
        } else if (inEvent->type() == QEvent::ContextMenu) {
            // Outside a HalvexPanes there is no pane list to offer, and the event goes on to
            // QWidget.
            if (HalvexPanes* stack = panes()) {
                HalvexMenu menu(this);
                stack->populatePanesMenu(&menu, this);
                if (!menu.isEmpty())
                    menu.exec(static_cast<QContextMenuEvent*>(inEvent)->globalPos());
                return true;
            }
        }
    }
    return QWidget::eventFilter(inWatched, inEvent);
}
