/*
 * Gives the menu bar the main font, read once at construction.
 */
#include "HalvexMenuBar.h"

#include "HalvexFont.h"

HalvexMenuBar::HalvexMenuBar(QWidget* inParent) : QMenuBar(inParent)
{
    setFont(HalvexFont::mainFont());
}
