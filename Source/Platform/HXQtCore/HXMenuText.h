#pragma once

#include <QString>

class IHXHostConfig;

// The texts of the platform's standard File and Edit menu entries, in the user's language.
// Start-up fills them once (initializeStrings) before any menu is built; until then they are
// empty. GUI thread.
class HXMenuText {
public:
    // Fills the texts (again: the same values). inHost names the product for the texts that
    // carry its name; null is allowed and leaves the name out.
    static void initializeStrings(const IHXHostConfig* inHost);
    static bool isInitialized();

    static QString kFileMenu;
    static QString kFileMenuExit;
    static QString kEditMenu;
    static QString kEditMenuUndo;
    static QString kEditMenuRedo;
    static QString kEditMenuCut;
    static QString kEditMenuCopy;
    static QString kEditMenuPaste;
    static QString kEditMenuPreferences;
};
