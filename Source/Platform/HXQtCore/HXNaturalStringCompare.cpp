#include "HXNaturalStringCompare.h"

#include <QCollator>
#include <QLocale>

namespace {

QCollator makeCollator(Qt::CaseSensitivity inCase)
{
    // The C locale collates by code point and has no numeric mode: a process started without
    // a language (services, tests) compares as English does.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(inCase);
    return collator;
}

} // namespace

int NaturalStringCompare(const QString& inA, const QString& inB, bool inCaseInsensitive)
{
    // QCollator is not safe to share between threads.
    thread_local const QCollator sInsensitive = makeCollator(Qt::CaseInsensitive);
    thread_local const QCollator sSensitive = makeCollator(Qt::CaseSensitive);
    const int result = (inCaseInsensitive ? sInsensitive : sSensitive).compare(inA, inB);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
