// Qt's own words in the interface language (the standard buttons of a box):
// Qt's catalogue gives them, and is read only once Qt asks for a word, so a
// copy that shows no box keeps it out of memory.
#include "ui/QtTranslations.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

namespace {

// Whether a catalogue of the language is mapped into this process.
bool catalogueMapped(const QString& language)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray suffix = "_" + language.toLatin1() + ".qm";
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/translations/") && line.endsWith(suffix))
            return true;
    return false;
}

// The word as the catalogue itself gives it, in either of its contexts.
QString catalogueWord(const QString& language, const char* word)
{
    QTranslator direct;
    if (!direct.load(QLocale(language), QStringLiteral("qt"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return {};
    const QString platform = direct.translate("QPlatformTheme", word);
    return platform.isEmpty() ? direct.translate("QDialogButtonBox", word) : platform;
}

} // namespace

class TestQtCatalogue : public QObject {
    Q_OBJECT

private slots:
    void readWhenQtFirstAsks_data()
    {
        QTest::addColumn<int>("languageBase");
        QTest::addColumn<QString>("language");
        QTest::newRow("Slovenian") << 200 << QStringLiteral("sl");
        QTest::newRow("Croatian") << 300 << QStringLiteral("hr");
    }

    void readWhenQtFirstAsks()
    {
        QFETCH(int, languageBase);
        QFETCH(QString, language);
        const QString cancel = catalogueWord(language, "Cancel");
        if (cancel.isEmpty())
            QSKIP("Qt's catalogue for the language is not installed");
        QVERIFY(!catalogueMapped(language));

        ApplyQtTranslations(languageBase);
        // Qt asks every new catalogue which way the language is written: both
        // are written left to right, and the question reads nothing.
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QVERIFY(!catalogueMapped(language));

        // A box's buttons: Qt asks, the catalogue is read and gives its word.
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
        QVERIFY(catalogueMapped(language));

        // Back to English: Qt's own words, and the catalogue let go.
        ApplyQtTranslations(100);
        QDialogButtonBox english(QDialogButtonBox::Cancel);
        QCOMPARE(english.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancel"));
        QVERIFY(!catalogueMapped(language));
    }
};

QTEST_MAIN(TestQtCatalogue)
#include "tst_qt_catalogue.moc"
