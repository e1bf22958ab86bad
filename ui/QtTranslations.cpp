#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt 6 asks for the standard buttons' words (Yes, No, OK, Cancel, ...) in the
// context "QPlatformTheme"; an older catalogue (Debian's Slovenian one) has
// them only under "QDialogButtonBox". This asks the catalogue there.
class ButtonWords : public QTranslator {
public:
    ButtonWords(const QTranslator* catalogue, QObject* parent)
        : QTranslator(parent)
        , m_catalogue(catalogue)
    {
    }
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        if (qstrcmp(context, "QPlatformTheme") != 0)
            return {};
        return m_catalogue->translate("QDialogButtonBox", sourceText, disambiguation, n);
    }

private:
    const QTranslator* m_catalogue;
};

} // namespace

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
    static QTranslator* buttons = nullptr;
    static int32_t installedFor = 100;
    if (installed && installedFor == languageBase)
        return;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        QCoreApplication::removeTranslator(buttons);
        delete buttons;
        delete installed;
        installed = nullptr;
        buttons = nullptr;
    }
    installedFor = languageBase;
    if (languageBase != 200 && languageBase != 300)
        return;
    // "qt_sl" is the whole catalogue, "qt_hr" a meta catalogue that loads
    // qtbase_hr and the rest beside it.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(InterfaceLocale(languageBase), QStringLiteral("qt"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Installed first, so asked last: only where the catalogue has no word.
        buttons = new ButtonWords(translator, QCoreApplication::instance());
        QCoreApplication::installTranslator(buttons);
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}
