#pragma once

#include <QKeySequence>
#include <QList>
#include <QWidget>

class IHalvexTabbedWidgetPreferences;
class QHBoxLayout;
class QMenu;
class QShortcut;
class QStackedWidget;
class QTabBar;

// Where the tab row sits (the kit's alignment enumeration).
enum HalvexTabAlignment : int {
    kHalvexTabAlignLeft = 0,
    kHalvexTabAlignCenter = 1,
    kHalvexTabAlignRight = 2,
    kHalvexTabAlignJustify = 3,   // tabs share the whole width
};

// A row of text tabs over a stack of pages, each tab known by a key. Tabs can carry a shortcut
// that selects them, can be dragged to a new place (movable tabs) and hidden by the user from
// the tab row's context menu (hideable tabs).
//
// With a preferences store (borrowed; it must outlive the widget) the widget keeps, under its
// object name ("HalvexTabbedWidget" when it has none): the tab order as the user arranged it,
// the order in which tabs were last selected (most recent first) and the tabs the user hid.
// setPreferences applies what is stored: order, hidden tabs, then selects the most recently
// selected tab that is shown.
class HalvexTabbedWidget : public QWidget {
    Q_OBJECT
public:
    explicit HalvexTabbedWidget(QWidget* inParent = nullptr);
    ~HalvexTabbedWidget() override;

    // Adds a page under inKey; the widget takes ownership of the page. kHXStatusBadInput for
    // an empty or repeated key or a null page. The first tab added becomes selected.
    int addTab(const QString& inKey, const QString& inTitle, QWidget* inWidget, bool inUserHideable = false,
               const QKeySequence& inShortcut = QKeySequence(), bool inMoveable = true);
    // Selects a tab; false for an unknown or hidden key. Selecting the selected tab does nothing.
    bool selectTab(const QString& inKey);
    bool isTabSelected(const QString& inKey) const;
    QString selectedTabKey() const;
    // The page of a tab, null for an unknown key.
    QWidget* tabWidget(const QString& inKey) const;
    bool hasTab(const QString& inKey) const;
    // Keys in the order the tabs show.
    QStringList tabKeys() const;
    void setTabTitle(const QString& inKey, const QString& inTitle);

    // Hides or shows a hideable tab as the user's choice (stored). Hiding the selected tab
    // selects the next shown one.
    void setTabUserHidden(const QString& inKey, bool inHidden);
    bool isTabUserHidden(const QString& inKey) const;

    void setPreferences(IHalvexTabbedWidgetPreferences* inPreferences);
    IHalvexTabbedWidgetPreferences* preferences() const { return mPreferences; }
    QString preferencesName() const;

    void setTabAlignment(int inAlignment);
    int tabAlignment() const { return mAlignment; }

    QTabBar* tabBar() const { return mTabBar; }
    // The tab row's context menu: one checkable entry per hideable tab.
    void populateTabsMenu(QMenu* inMenu);

signals:
    // The selected tab changed (by the user, a shortcut or selectTab); carries its key.
    void tabSelected(const QString& inKey);

protected:
    bool eventFilter(QObject* inWatched, QEvent* inEvent) override;

private:
    struct Tab {
        QString key;
        QWidget* widget = nullptr;
        bool hideable = false;
        bool moveable = true;
        bool hidden = false;
        QShortcut* shortcut = nullptr;
    };
    int barIndex(const QString& inKey) const;
    Tab* findTab(const QString& inKey);
    const Tab* findTab(const QString& inKey) const;
    void onCurrentChanged(int inIndex);
    void onTabMoved();
    void applyAlignment();
    void storeSelectionOrder();
    void storeHiddenTabs();
    void selectFirstShownTab();

    QHBoxLayout* mBarRow;
    QTabBar* mTabBar;
    QStackedWidget* mStack;
    QList<Tab> mTabs;
    QStringList mSelectionOrder;
    IHalvexTabbedWidgetPreferences* mPreferences = nullptr;
    int mAlignment = kHalvexTabAlignLeft;
    QString mSelectedKey;
    bool mRestoring = false;
};
