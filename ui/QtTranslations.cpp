#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QLocale InterfaceLocale(int32_t languageBase)
{
    switch (languageBase) {
    case 200:
        return QLocale(QLocale::Slovenian, QLocale::Slovenia);
    case 300:
        return QLocale(QLocale::Croatian, QLocale::Croatia);
    default:
        return QLocale(QLocale::English, QLocale::UnitedKingdom);
    }
}

void ApplyQtTranslations(int32_t languageBase)
{
    static QTranslator* installed = nullptr;
    static int32_t installedFor = 100;
    if (installed && installedFor == languageBase)
        return;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    installedFor = languageBase;
    if (languageBase != 200 && languageBase != 300)
        return;
    // "qt_sl" is the whole catalogue, "qt_hr" a meta catalogue that loads
    // qtbase_hr and the rest beside it.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(InterfaceLocale(languageBase), QStringLiteral("qt"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}
