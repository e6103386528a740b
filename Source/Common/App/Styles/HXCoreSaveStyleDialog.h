#pragma once

#include "HXWidgets/HalvexDialog.h"

#include <QString>

#include <functional>

class QDialogButtonBox;
class QLineEdit;

// Asks for the name of a new style: one line of at most 100 characters that could be a file
// name and holds no "*". An empty name, or one the caller's check refuses, is told and the
// dialog stays open. GUI thread; run with exec.
class HXCoreSaveStyleDialog : public HalvexDialog {
    Q_OBJECT
public:
    using NameCheck = std::function<bool(const QString& inName)>;

    explicit HXCoreSaveStyleDialog(QWidget* inParent = nullptr);
    ~HXCoreSaveStyleDialog() override;

    // The word for what is saved, in titles and messages ("Style" until set).
    void setTypeName(const QString& inTypeName) { mTypeName = inTypeName; }
    QString typeName() const { return mTypeName; }
    // True when a name may be used; none: every valid name may.
    void setNameCheck(NameCheck inCheck) { mNameCheck = std::move(inCheck); }

    // The name as the caller reads it after exec: the field's text, trimmed.
    QString styleName() const;
    QLineEdit* nameField() const;
    QDialogButtonBox* buttonBox() const;

public slots:
    void onAccepted();
    void onRejected();
    void onTextChanged(const QString& inText);

private:
    // Tells the user why the name cannot be used and hands the field back for correction.
    void refuse(const QString& inText);

    struct Form;
    Form* mForm;               // owned
    QString mTypeName;
    NameCheck mNameCheck;
};
