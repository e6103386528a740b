/*
 * Gives menus the main font, read once at construction, and collapses neighbouring separators into
 * one.
 */
#include "HalvexMenu.h"

#include "HalvexFont.h"

HalvexMenu::HalvexMenu(QWidget* inParent) : QMenu(inParent)
{
    setFont(HalvexFont::mainFont());
    setSeparatorsCollapsible(true);
}

HalvexMenu::HalvexMenu(const QString& inTitle, QWidget* inParent) : HalvexMenu(inParent)
{
    setTitle(inTitle);
}
