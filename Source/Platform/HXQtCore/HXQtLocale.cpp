/*
 * Takes the first UI language of the default locale, or the locale's own language without one.
 */
#include "HXQtLocale.h"

#include <QStringList>

namespace HXQtLocale {

void initialize()
{
}

QLocale::Language preferredLanguage()
{
    const QLocale locale;
    const QStringList languages = locale.uiLanguages();
    if (languages.isEmpty())
        return locale.language();
    return QLocale(languages.first()).language();
}

} // namespace HXQtLocale
