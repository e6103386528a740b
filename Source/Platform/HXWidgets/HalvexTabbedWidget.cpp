/*
 * Keeps a tab bar, a page stack and a list of Tab records in step, joined by each tab's key. The
 * key is stored as the bar's tab data, so dragging changes bar indices while the records stay in
 * the order they were added. Selections by click, shortcut or selectTab pass through the bar's
 * currentChanged to onCurrentChanged, which shows the page, updates the history and emits
 * tabSelected. Order, history and hidden tabs are written to the preferences as they change,
 * except while setPreferences is restoring them.
 */
#include "HalvexTabbedWidget.h"

#include "HalvexFont.h"
#include "HalvexMenu.h"
#include "HalvexStyleTheme.h"
#include "IHalvexTabbedWidgetPreferences.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// The 1-pixel rule under the tab row.
class Rule : public QWidget {
public:
    explicit Rule(QWidget* inParent) : QWidget(inParent)
    {
        setFixedHeight(1);
        // A plain QWidget paints no background of its own; auto-fill makes it paint the Window
        // colour set below.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, HalvexStyleTheme::instance()->color(kHalvexColorBorder).darker(140));
        setPalette(p);
    }
};

} // namespace

HalvexTabbedWidget::HalvexTabbedWidget(QWidget* inParent)
    : QWidget(inParent), mBarRow(new QHBoxLayout), mTabBar(new QTabBar(this)), mStack(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mBarRow->setContentsMargins(8, 0, 8, 0);
    mBarRow->setSpacing(0);
    layout->addLayout(mBarRow);
    layout->addWidget(new Rule(this));
    layout->addWidget(mStack, 1);

    mTabBar->setFont(HalvexFont::titleFont());
    mTabBar->setDrawBase(false);
    mTabBar->setExpanding(false);
    mTabBar->setUsesScrollButtons(true);
    mTabBar->setElideMode(Qt::ElideRight);
    mTabBar->setFocusPolicy(Qt::NoFocus);
    mTabBar->installEventFilter(this);
    applyAlignment();

    connect(mTabBar, &QTabBar::currentChanged, this, &HalvexTabbedWidget::onCurrentChanged);
    connect(mTabBar, &QTabBar::tabMoved, this, &HalvexTabbedWidget::onTabMoved);
}

HalvexTabbedWidget::~HalvexTabbedWidget()
{
    // The bar's signals must not reach this object while the QWidget base deletes the pages.
    disconnect(mTabBar, nullptr, this, nullptr);
}

int HalvexTabbedWidget::addTab(const QString& inKey, const QString& inTitle, QWidget* inWidget, bool inUserHideable,
                               const QKeySequence& inShortcut, bool inMoveable)
{
    // Rejected before anything is stored, so the page stays with the caller.
    if (inKey.isEmpty() || !inWidget || findTab(inKey)) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    Tab tab;
    tab.key = inKey;
    tab.widget = inWidget;
    tab.hideable = inUserHideable;
    tab.moveable = inMoveable;
    if (!inShortcut.isEmpty()) {
        tab.shortcut = new QShortcut(inShortcut, this);
        // Captures the key, not an index, so the shortcut still finds its tab after the tabs are
        // reordered.
        connect(tab.shortcut, &QShortcut::activated, this, [this, inKey] { selectTab(inKey); });
    }
    mTabs.append(tab);
    mStack->addWidget(inWidget);
    const int index = mTabBar->addTab(inTitle);
    // onCurrentChanged reads the key from here and looks up the record, so both must be in place
    // before the call below.
    mTabBar->setTabData(index, inKey);
    // The bar made its first tab current before the tab had its key.
    if (mSelectedKey.isEmpty() && mTabBar->currentIndex() == index)
        onCurrentChanged(index);
    if (!inShortcut.isEmpty())
        mTabBar->setTabToolTip(index, QStringLiteral("%1 (%2)").arg(inTitle, inShortcut.toString(QKeySequence::NativeText)));
    // The bar can only be movable as a whole, so a single tab added with inMoveable false fixes
    // the place of all the others too.
    bool allMoveable = true;
    for (const Tab& t : mTabs)
        allMoveable = allMoveable && t.moveable;
    mTabBar->setMovable(allMoveable);
    return kHXStatusOK;
}

// Gives the tab's present place in the bar, or -1. The result goes stale as soon as a tab moves,
// so look it up anew for each use.
int HalvexTabbedWidget::barIndex(const QString& inKey) const
{
    for (int i = 0; i < mTabBar->count(); ++i) {
        if (mTabBar->tabData(i).toString() == inKey)
            return i;
    }
    return -1;
}

// The pointer goes into mTabs and must not be kept across an addTab, which may reallocate the
// list.
HalvexTabbedWidget::Tab* HalvexTabbedWidget::findTab(const QString& inKey)
{
    for (Tab& tab : mTabs) {
        if (tab.key == inKey)
            return &tab;
    }
    return nullptr;
}

const HalvexTabbedWidget::Tab* HalvexTabbedWidget::findTab(const QString& inKey) const
{
    return const_cast<HalvexTabbedWidget*>(this)->findTab(inKey);
}

bool HalvexTabbedWidget::selectTab(const QString& inKey)
{
    const Tab* tab = findTab(inKey);
    if (!tab || tab->hidden)
        return false;
    // The bar signals at once, so mSelectedKey and the page are up to date on return. For the tab
    // already current it emits nothing, and the result is still true.
    mTabBar->setCurrentIndex(barIndex(inKey));
    return true;
}

bool HalvexTabbedWidget::isTabSelected(const QString& inKey) const
{
    return !inKey.isEmpty() && mSelectedKey == inKey;
}

QString HalvexTabbedWidget::selectedTabKey() const
{
    return mSelectedKey;
}

QWidget* HalvexTabbedWidget::tabWidget(const QString& inKey) const
{
    const Tab* tab = findTab(inKey);
    return tab ? tab->widget : nullptr;
}

bool HalvexTabbedWidget::hasTab(const QString& inKey) const
{
    return findTab(inKey) != nullptr;
}

QStringList HalvexTabbedWidget::tabKeys() const
{
    // Read from the bar, so the list follows dragging and includes hidden tabs.
    QStringList keys;
    for (int i = 0; i < mTabBar->count(); ++i)
        keys.append(mTabBar->tabData(i).toString());
    return keys;
}

void HalvexTabbedWidget::setTabTitle(const QString& inKey, const QString& inTitle)
{
    const int index = barIndex(inKey);
    if (index >= 0)
        mTabBar->setTabText(index, inTitle);
}

void HalvexTabbedWidget::setTabUserHidden(const QString& inKey, bool inHidden)
{
    Tab* tab = findTab(inKey);
    if (!tab || !tab->hideable || tab->hidden == inHidden)
        return;
    if (inHidden) {
        // The tab to be hidden is still counted here, so at least two must be shown for one to go.
        int shown = 0;
        for (const Tab& t : mTabs)
            shown += t.hidden ? 0 : 1;
        if (shown <= 1)
            return;  // never leave the widget without a page
    }
    tab->hidden = inHidden;
    mTabBar->setTabVisible(barIndex(inKey), !inHidden);
    // The bar may already have moved its current tab off the hidden one, which updates
    // mSelectedKey through onCurrentChanged; this covers the case where it has not.
    if (inHidden && mSelectedKey == inKey)
        selectFirstShownTab();
    storeHiddenTabs();
}

bool HalvexTabbedWidget::isTabUserHidden(const QString& inKey) const
{
    const Tab* tab = findTab(inKey);
    return tab && tab->hidden;
}

// Evaluated on each load and store, so the object name should be set before setPreferences and
// then left alone, or later writes go under a different name.
QString HalvexTabbedWidget::preferencesName() const
{
    return objectName().isEmpty() ? QStringLiteral("HalvexTabbedWidget") : objectName();
}

// Applies the stored state to the tabs that exist now, so add the tabs first; ones added later are
// not restored.
void HalvexTabbedWidget::setPreferences(IHalvexTabbedWidgetPreferences* inPreferences)
{
    mPreferences = inPreferences;
    if (!mPreferences)
        return;
    const QString name = preferencesName();
    // Moving and selecting tabs below fires the same handlers as user actions. The flag keeps them
    // from writing half-restored state back to the store; tabSelected is still emitted.
    mRestoring = true;
    QStringList order;
    if (mPreferences->getSortOrder(name, order)) {
        // The next place to fill. With tabs A, B, C and the stored order C, X, A: C moves from 2
        // to 0, the unknown X is skipped without using a place, A is already at 1, and the
        // unlisted B ends up last.
        int to = 0;
        for (const QString& key : order) {
            const int from = barIndex(key);
            if (from < 0)
                continue;
            if (from != to)
                mTabBar->moveTab(from, to);
            ++to;
        }
    }
    QStringList hidden;
    if (mPreferences->getUserHiddenTabs(name, hidden)) {
        for (Tab& tab : mTabs) {
            // A stored key counts only if the tab is hideable now; tabs not in the list are shown
            // again.
            const bool hide = tab.hideable && hidden.contains(tab.key);
            tab.hidden = hide;
            mTabBar->setTabVisible(barIndex(tab.key), !hide);
        }
    }
    QStringList selection;
    if (mPreferences->getSelectionOrder(name, selection)) {
        // Set before selecting, since onCurrentChanged reorders this member; the loop walks the
        // local copy, which stays unchanged.
        mSelectionOrder = selection;
        for (const QString& key : selection) {
            if (selectTab(key))
                break;
        }
    }
    // Covers a store with no usable selection, where the current tab may just have been hidden.
    if (const Tab* current = findTab(mSelectedKey); !current || current->hidden)
        selectFirstShownTab();
    mRestoring = false;
}

void HalvexTabbedWidget::setTabAlignment(int inAlignment)
{
    mAlignment = inAlignment;
    applyAlignment();
}

void HalvexTabbedWidget::applyAlignment()
{
    while (mBarRow->count() > 0)
        delete mBarRow->takeAt(0);  // items only; the bar stays a child of this widget
    const bool justify = mAlignment == kHalvexTabAlignJustify;
    mTabBar->setExpanding(justify);
    // Center gets a stretch on both sides, right one before the bar and left one after it. Justify
    // gets neither, as the bar itself takes the width.
    if (mAlignment == kHalvexTabAlignCenter || mAlignment == kHalvexTabAlignRight)
        mBarRow->addStretch(1);
    mBarRow->addWidget(mTabBar, justify ? 1 : 0);
    if (mAlignment == kHalvexTabAlignCenter || mAlignment == kHalvexTabAlignLeft)
        mBarRow->addStretch(1);
}

void HalvexTabbedWidget::onCurrentChanged(int inIndex)
{
    // The index is -1 when the bar has no current tab; the key is then empty, which clears
    // mSelectedKey without a signal.
    const QString key = inIndex >= 0 ? mTabBar->tabData(inIndex).toString() : QString();
    if (const Tab* tab = findTab(key))
        mStack->setCurrentWidget(tab->widget);
    if (key == mSelectedKey)
        return;
    mSelectedKey = key;
    if (key.isEmpty())
        return;
    // Moves the key to the front without repeating it: with history A, B, C, selecting C gives C,
    // A, B.
    mSelectionOrder.removeAll(key);
    mSelectionOrder.prepend(key);
    storeSelectionOrder();
    emit tabSelected(key);
}

void HalvexTabbedWidget::onTabMoved()
{
    if (mPreferences && !mRestoring)
        mPreferences->setSortOrder(preferencesName(), tabKeys());
}

void HalvexTabbedWidget::storeSelectionOrder()
{
    if (mPreferences && !mRestoring)
        mPreferences->setSelectionOrder(preferencesName(), mSelectionOrder);
}

void HalvexTabbedWidget::storeHiddenTabs()
{
    if (!mPreferences || mRestoring)
        return;
    QStringList hidden;
    for (const Tab& tab : mTabs) {
        if (tab.hidden)
            hidden.append(tab.key);
    }
    mPreferences->setUserHiddenTabs(preferencesName(), hidden);
}

void HalvexTabbedWidget::selectFirstShownTab()
{
    // Tries the history first, then bar order. With history A, B, C and A just hidden, B is
    // selected. The joined list is a temporary, so selectTab can change mSelectionOrder during the
    // loop.
    for (const QString& key : mSelectionOrder + tabKeys()) {
        const Tab* tab = findTab(key);
        if (tab && !tab->hidden && selectTab(key))
            return;
    }
}

void HalvexTabbedWidget::populateTabsMenu(QMenu* inMenu)
{
    if (!inMenu)
        return;
    int shown = 0;
    for (const Tab& tab : mTabs)
        shown += tab.hidden ? 0 : 1;
    for (int i = 0; i < mTabBar->count(); ++i) {
        const QString key = mTabBar->tabData(i).toString();
        const Tab* tab = findTab(key);
        if (!tab || !tab->hideable)
            continue;
        QAction* action = inMenu->addAction(mTabBar->tabText(i));
        action->setCheckable(true);
        action->setChecked(!tab->hidden);
        // The last shown tab cannot be hidden: the widget would be left without a page.
        action->setEnabled(tab->hidden || shown > 1);
        // Connected after setChecked, so filling the menu hides nothing. A check means shown,
        // hence the negation.
        connect(action, &QAction::toggled, this, [this, key](bool inShown) { setTabUserHidden(key, !inShown); });
    }
}

bool HalvexTabbedWidget::eventFilter(QObject* inWatched, QEvent* inEvent)
{
    if (inWatched == mTabBar && inEvent->type() == QEvent::ContextMenu) {
        // Built anew for each opening, because the entries' checked and enabled states are
        // computed only when the menu is filled.
        HalvexMenu menu(this);
        populateTabsMenu(&menu);
        if (!menu.isEmpty())
            menu.exec(static_cast<QContextMenuEvent*>(inEvent)->globalPos());
        return true;
    }
    return QWidget::eventFilter(inWatched, inEvent);
}
