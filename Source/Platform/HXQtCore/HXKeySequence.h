#pragma once

#include <QKeySequence>

// The shortcuts of the platform's standard File and Edit menu entries, as the desktop's key
// bindings give them (an entry the desktop binds to no key has an empty sequence). They need
// the GUI application, so HXMenuText::initializeStrings fills them; until then they are empty.
class HXKeySequence {
public:
    static void initialize();

    static QKeySequence kExit;
    static QKeySequence kUndo;
    static QKeySequence kRedo;
    static QKeySequence kCut;
    static QKeySequence kCopy;
    static QKeySequence kPaste;
    static QKeySequence kPreferences;
};
