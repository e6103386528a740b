/*
 * Supplies the pages' common base, whose validate accepts unless a page overrides it.
 */
#include "KVPrefsView.h"

KVPrefsView::KVPrefsView(QWidget* inParent) : QWidget(inParent)
{
}

KVPrefsView::~KVPrefsView() = default;

bool KVPrefsView::validate()
{
    return true;
}
