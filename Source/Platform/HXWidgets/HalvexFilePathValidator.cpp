#include "HalvexFilePathValidator.h"

HalvexFilePathValidator::HalvexFilePathValidator(QObject* inParent) : QValidator(inParent)
{
    for (QChar c : QStringLiteral("/\\:*?\"<>|"))
        mInvalid.insert(c);
}

void HalvexFilePathValidator::addInvalidCharacter(QChar inChar)
{
    mInvalid.insert(inChar);
}

bool HalvexFilePathValidator::isInvalidCharacter(QChar inChar) const
{
    return inChar.unicode() < 0x20 || inChar.unicode() == 0x7f || mInvalid.contains(inChar);
}

QValidator::State HalvexFilePathValidator::validate(QString& ioInput, int&) const
{
    for (QChar c : ioInput) {
        if (isInvalidCharacter(c))
            return Invalid;
    }
    if (ioInput.isEmpty() || ioInput == QLatin1String(".") || ioInput == QLatin1String(".."))
        return Intermediate;
    return Acceptable;
}

void HalvexFilePathValidator::fixup(QString& ioInput) const
{
    QString out;
    out.reserve(ioInput.size());
    for (QChar c : ioInput) {
        if (!isInvalidCharacter(c))
            out.append(c);
    }
    ioInput = out;
}
