#pragma once

#include <cstdint>

class QLocale;

// Qt's own texts (the buttons of message boxes, the file dialog, the context
// menus of edit boxes) in the interface language, from Qt's translations
// (Debian: qt6-translations-l10n). Called wherever the language is applied,
// so they change at once with the program's own texts. English needs none.
void ApplyQtTranslations(int32_t languageBase);

// The locale of the interface language: en_GB, sl_SI or hr_HR.
QLocale InterfaceLocale(int32_t languageBase);
