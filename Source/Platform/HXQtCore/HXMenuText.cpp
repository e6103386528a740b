/*
 * Fills the static menu texts through Qt's translation and then the matching shortcuts. The texts
 * are empty until initializeStrings runs.
 */
#include "HXMenuText.h"

#include "HXKeySequence.h"
#include "IHXHostConfig.h"

#include <QCoreApplication>

QString HXMenuText::kFileMenu;
QString HXMenuText::kFileMenuExit;
QString HXMenuText::kEditMenu;
QString HXMenuText::kEditMenuUndo;
QString HXMenuText::kEditMenuRedo;
QString HXMenuText::kEditMenuCut;
QString HXMenuText::kEditMenuCopy;
QString HXMenuText::kEditMenuPaste;
QString HXMenuText::kEditMenuPreferences;

namespace {

bool sInitialized = false;

QString text(const char* inSource)
{
    // Translated at the time of the call, so a translator installed later takes effect only when
    // initializeStrings runs again.
    return QCoreApplication::translate("HXMenuText", inSource);
}

} // namespace

void HXMenuText::initializeStrings(const IHXHostConfig* inHost)
{
    Q_UNUSED(inHost);   // the standard entries of this platform do not name the product
    kFileMenu = text("&File");
    kFileMenuExit = text("E&xit");
    kEditMenu = text("&Edit");
    // The letter after & is the entry's mnemonic; U, R, t, C, P and e stay distinct within the
    // Edit menu.
    kEditMenuUndo = text("&Undo");
    kEditMenuRedo = text("&Redo");
    kEditMenuCut = text("Cu&t");
    kEditMenuCopy = text("&Copy");
    kEditMenuPaste = text("&Paste");
    kEditMenuPreferences = text("Pr&eferences...");
    HXKeySequence::initialize();
    // Set last, once both texts and shortcuts are filled.
    sInitialized = true;
}

bool HXMenuText::isInitialized()
{
    return sInitialized;
}
