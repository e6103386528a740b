/*
 * Defines the shortcuts as static sequences, empty until initialize looks each one up.
 */
#include "HXKeySequence.h"

QKeySequence HXKeySequence::kExit;
QKeySequence HXKeySequence::kUndo;
QKeySequence HXKeySequence::kRedo;
QKeySequence HXKeySequence::kCut;
QKeySequence HXKeySequence::kCopy;
QKeySequence HXKeySequence::kPaste;
QKeySequence HXKeySequence::kPreferences;

void HXKeySequence::initialize()
{
    // Built from a standard key, a sequence takes the first of the platform's bindings for it.
    kExit = QKeySequence(QKeySequence::Quit);
    kUndo = QKeySequence(QKeySequence::Undo);
    kRedo = QKeySequence(QKeySequence::Redo);
    kCut = QKeySequence(QKeySequence::Cut);
    kCopy = QKeySequence(QKeySequence::Copy);
    kPaste = QKeySequence(QKeySequence::Paste);
    kPreferences = QKeySequence(QKeySequence::Preferences);
}
