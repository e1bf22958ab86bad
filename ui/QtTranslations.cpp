#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

// Qt's own words (the standard buttons, a text box's menu, the file dialog,
// a file's error): Qt's catalogue for the language, read the first time Qt
// asks for a word, which the main window alone never does. A copy that
// starts hidden in the tray and opens no box keeps its 200 KB or so out of
// memory.
class QtCatalogue : public QTranslator {
public:
    QtCatalogue(int32_t languageBase, QObject* parent)
        : QTranslator(parent)
        , m_languageBase(languageBase)
    {
    }
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        // Both languages are written left to right, as Qt assumes without
        // an answer: Qt asks this of every new catalogue.
        if (qstrcmp(context, "QGuiApplication") == 0 && qstrcmp(sourceText, "QT_LAYOUT_DIRECTION") == 0)
            return {};
        const QTranslator* catalogue = loaded();
        if (!catalogue)
            return {};
        QString word = catalogue->translate(context, sourceText, disambiguation, n);
        // Qt 6 asks for the standard buttons' words (Yes, No, OK, Cancel,
        // ...) in the context "QPlatformTheme"; an older catalogue (Debian's
        // Slovenian one) has them only under "QDialogButtonBox".
        if (word.isEmpty() && qstrcmp(context, "QPlatformTheme") == 0)
            word = catalogue->translate("QDialogButtonBox", sourceText, disambiguation, n);
        return word;
    }

private:
    const QTranslator* loaded() const
    {
        if (!m_tried) {
            m_tried = true;
            // "qt_sl" is the whole catalogue, "qt_hr" a meta catalogue that
            // loads qtbase_hr and the rest beside it.
            auto catalogue = std::make_unique<QTranslator>();
            if (catalogue->load(InterfaceLocale(m_languageBase), QStringLiteral("qt"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
                m_catalogue = std::move(catalogue);
        }
        return m_catalogue.get();
    }

    int32_t m_languageBase;
    mutable bool m_tried = false;
    mutable std::unique_ptr<QTranslator> m_catalogue;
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
    installed = new QtCatalogue(languageBase, QCoreApplication::instance());
    QCoreApplication::installTranslator(installed);
}
