#pragma once

#include <QLocale>

// The user's interface language, as the platform reports it.
namespace HXQtLocale {
// Start-up hook; the language is read from the current default locale on every call, so
// nothing needs caching here.
void initialize();
// The language of the first UI language of the default locale (the system's unless a test or
// the program changed it with QLocale::setDefault); QLocale::C when there is none.
QLocale::Language preferredLanguage();
} // namespace HXQtLocale
