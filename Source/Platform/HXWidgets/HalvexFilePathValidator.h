#pragma once

#include <QSet>
#include <QValidator>

// Accepts texts that can be used as one file name on every platform the program runs on:
// no path separators, none of  : * ? " < > |  and no control characters. Blanks are kept
// as typed. An empty text, "." and ".." are Intermediate, so a field can be cleared while
// editing but not accepted. fixup removes refused characters.
class HalvexFilePathValidator : public QValidator {
    Q_OBJECT
public:
    explicit HalvexFilePathValidator(QObject* inParent = nullptr);

    // Refuses one more character.
    void addInvalidCharacter(QChar inChar);
    bool isInvalidCharacter(QChar inChar) const;

    State validate(QString& ioInput, int& ioPos) const override;
    void fixup(QString& ioInput) const override;

private:
    QSet<QChar> mInvalid;
};
