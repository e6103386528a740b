#pragma once

#include <QString>

class HalvexCheckBox;
class HalvexLabel;
class HalvexLabeledComboWidget;
class HalvexLineEdit;
class QDialog;
class QDialogButtonBox;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// The form of the three look dialogs, built in code the way the designer's forms are: each
// dialog builds the rows it has, in order, and reads the widgets after Accepted. Texts are
// translated in the context of the dialog that shows them.
struct KVLookDlgForm {
    QVBoxLayout* verticalLayout = nullptr;
    HalvexLabel* mLabel = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    HalvexLabel* mLabelLookName = nullptr;
    HalvexLineEdit* mLineEditLookName = nullptr;
    QWidget* widget_2 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    HalvexLabeledComboWidget* mComboLearnFrom = nullptr;
    HalvexCheckBox* mCBAdjustBasics = nullptr;
    QWidget* widget_3 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QDialogButtonBox* mButtonBox = nullptr;

    // The dialog's object name (when it has none), size and title, and its vertical layout.
    void setupDialog(QDialog* inDialog, const char* inObjectName, int inWidth, int inHeight, const QString& inTitle);
    // "Learn your editing style so Kavora can mimic it."
    void addIntroduction(QDialog* inDialog, const QString& inText);
    // "Look Name" and the line edit, whose validator refuses what no file name may hold.
    void addNameRow(QDialog* inDialog, const QString& inLabel);
    // "Learn From" ("Current Folder" 1, "Entire Catalog" 2, "Selected Photos" 3) and
    // "Adjust Basics".
    void addLearnFromRow(QDialog* inDialog, const QString& inLabel, const QString& inCurrentFolder,
                         const QString& inEntireCatalog, const QString& inSelectedPhotos, const QString& inAdjustBasics);
    // The spacer below the rows and the Ok and Cancel buttons, connected to accept and reject.
    void addButtonRow(QDialog* inDialog);

    // The name check of the learn and rename dialogs' accept: true when the name may be used;
    // otherwise the warning is shown and the line edit gets the focus with its text selected.
    bool acceptName(QDialog* inDialog) const;
    // What the callers read after Accepted.
    QString lookName() const;
    int learnFrom() const;
    bool adjustBasics() const;
};
