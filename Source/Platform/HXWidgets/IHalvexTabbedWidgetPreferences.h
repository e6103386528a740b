#pragma once

#include <QString>
#include <QStringList>

// Where the widget kit's tabbed widget keeps its tab order, selection history and the tabs
// the user hid. Each getter returns false and leaves the list alone when nothing is stored.
// Borrowed by the widget: the store outlives it.
class IHalvexTabbedWidgetPreferences {
public:
    virtual ~IHalvexTabbedWidgetPreferences() = default;

    virtual void setSortOrder(const QString& inWidgetName, const QStringList& inOrder) = 0;
    virtual bool getSortOrder(const QString& inWidgetName, QStringList& outOrder) = 0;
    virtual void setSelectionOrder(const QString& inWidgetName, const QStringList& inOrder) = 0;
    virtual bool getSelectionOrder(const QString& inWidgetName, QStringList& outOrder) = 0;
    virtual void setUserHiddenTabs(const QString& inWidgetName, const QStringList& inTabs) = 0;
    virtual bool getUserHiddenTabs(const QString& inWidgetName, QStringList& outTabs) = 0;
};
