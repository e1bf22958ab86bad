#pragma once

#include <string>

// The three-letter abbreviated language name of the user's locale, as Windows
// names it: sl -> "SLV", hr_BA -> "HRB", other hr -> "HRV", en_US -> "ENU",
// en_GB -> "ENG", de -> "DEU". Read from LC_ALL, LC_MESSAGES or LANG.
std::string LocaleLanguageAbbreviation();

// The same for a locale name such as "hr_HR.UTF-8".
std::string LanguageAbbreviationFor(const std::string& localeName);
