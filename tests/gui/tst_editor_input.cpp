// The task editor as a user types into it, offscreen: a time typed after a
// click or over the whole text, typed numbers in the editable lists, OK
// without a name, the date box's language, and captions that keep clear of
// their fields in every language.
#include "gui/GuiTestSupport.h"
#include "gui/TaskFixtures.h"
#include "mock/MockClock.h"

#include "core/ChannelList.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "sched/SchedulerState.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include "ui_Unit2.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimeEdit>

#include <memory>

namespace {

const QDate testDay(2031, 3, 4);

Ui::TForm2& editorUi()
{
    return *Form2->ui;
}

// The text box inside a time box, where the user clicks.
QLineEdit* textOf(QAbstractSpinBox* box)
{
    return box->findChild<QLineEdit*>();
}

} // namespace

class TestEditorInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void typingATimeAfterAClick_data();
    void typingATimeAfterAClick();
    void typingOverTheWholeTime_data();
    void typingOverTheWholeTime();
    void typedNumbersAreValuesNotItems();
    void okWithoutANameSaysWhatIsMissing_data();
    void okWithoutANameSaysWhatIsMissing();
    void dateBoxSpeaksTheInterfaceLanguage_data();
    void dateBoxSpeaksTheInterfaceLanguage();
    void captionsKeepClearOfTheirFields_data();
    void captionsKeepClearOfTheirFields();

private:
    void openForAdding();
    void setLanguage(const char* guiLng);
    std::unique_ptr<GuiTestEnvironment> m_env;
    std::unique_ptr<MockClock> m_clock;
};

void TestEditorInput::initTestCase()
{
    m_env = std::make_unique<GuiTestEnvironment>();
    CreateMainWindowAndEditor();
}

void TestEditorInput::init()
{
    m_clock = std::make_unique<MockClock>(QDateTime(testDay, QTime(9, 0)));
    Recording = false;
    NextTask = 0;
    TaskCount = 0;
    ChannelCount = 1;
    ChannelTable[1] = { "Alpha TV", "udp://@239.0.0.1:1234" };
    AdvancedMode = true;
    setLanguage("ENU");
    Form2->ApplyModeSwitch();
    // The duration carries over between openings (and follows a typed end).
    editorUi().DateTimePicker4->setTime(QTime(1, 0));
}

void TestEditorInput::cleanup()
{
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
        QApplication::activeModalWidget()->close();
    if (Form2->isVisible())
        Form2->reject();
    CancelWake();
    m_clock.reset();
}

void TestEditorInput::cleanupTestCase()
{
    DestroyMainWindowAndEditor();
    m_env.reset();
}

void TestEditorInput::setLanguage(const char* guiLng)
{
    GUILng = guiLng;
    Form1->GUILocalize();
    Form2->GUILocalize();
}

// The editor shown as "Add" shows it, without its modal loop: the test is the user.
void TestEditorInput::openForAdding()
{
    Form2->PrepareForAdding();
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
}

void TestEditorInput::typingATimeAfterAClick_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QTime>("expected");
    // A click lands between the hour's two digits, where Qt's box refuses digits.
    QTest::newRow("start, four digits") << "DateTimePicker2"
                                        << "0856" << QTime(8, 56, 0);
    QTest::newRow("start, with the colon") << "DateTimePicker2"
                                           << "08:56" << QTime(8, 56, 0);
    QTest::newRow("end, whole time") << "DateTimePicker3"
                                     << "23:05:30" << QTime(23, 5, 30);
    QTest::newRow("duration, one digit hour") << "DateTimePicker4"
                                              << "2:30" << QTime(2, 30, 0);
}

// Regression test: typed digits after a single click did nothing.
void TestEditorInput::typingATimeAfterAClick()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QTime, expected);
    openForAdding();
    auto* timeBox = Form2->findChild<QTimeEdit*>(box);
    QVERIFY(timeBox);
    QLineEdit* text = textOf(timeBox);
    const QFontMetrics metrics(text->font());
    // Between the first two digits of the hour.
    const QPoint click(
        text->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2 + metrics.horizontalAdvance(QLatin1Char('0')),
        text->height() / 2);
    QTest::mouseClick(text, Qt::LeftButton, {}, click);
    QTest::qWait(20);
    QTest::keyClicks(timeBox, typed);
    QCOMPARE(timeBox->time(), expected);
}

void TestEditorInput::typingOverTheWholeTime_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QTime>("expected");
    QTest::newRow("start") << "DateTimePicker2"
                           << "08:56:00" << QTime(8, 56, 0);
    QTest::newRow("end, no colons") << "DateTimePicker3"
                                    << "085600" << QTime(8, 56, 0);
    QTest::newRow("duration") << "DateTimePicker4"
                              << "01:45:00" << QTime(1, 45, 0);
}

// Regression test: select all and "08:56:00" gave 09:56 (the hour lost, the minutes skipped).
void TestEditorInput::typingOverTheWholeTime()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QTime, expected);
    openForAdding();
    auto* timeBox = Form2->findChild<QTimeEdit*>(box);
    QVERIFY(timeBox);
    timeBox->setFocus();
    QTest::mouseClick(textOf(timeBox), Qt::LeftButton, {}, QPoint(4, textOf(timeBox)->height() / 2));
    QTest::qWait(20);
    QTest::keyClick(timeBox, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(textOf(timeBox)->selectedText(), textOf(timeBox)->text());
    QTest::keyClicks(timeBox, typed);
    QCOMPARE(timeBox->time(), expected);
}

// Regression test: a number typed and confirmed with Enter was appended to the list for the rest of the run.
void TestEditorInput::typedNumbersAreValuesNotItems()
{
    openForAdding();
    for (QComboBox* list : { editorUi().ComboBox7, editorUi().ComboBox4, editorUi().ComboBox5, editorUi().ComboBox6 }) {
        list->setEnabled(true);
        const int items = list->count();
        list->setFocus();
        list->lineEdit()->selectAll();
        QTest::keyClicks(list, QStringLiteral("77"));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(list->count(), items);
        QCOMPARE(list->currentText(), QStringLiteral("77"));
    }
}

void TestEditorInput::okWithoutANameSaysWhatIsMissing_data()
{
    QTest::addColumn<QByteArray>("guiLng");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("English, empty") << QByteArray(
        "ENU") << QString() << QStringLiteral("Enter the name of the file to record into, or choose it with \">>\".");
    QTest::newRow("Slovenian, a folder only")
        << QByteArray("SLV") << QStringLiteral("/home/ana/Videos/")
        << QStringLiteral("Vnesite ime datoteke, v katero naj se snema, ali jo izberite z \">>\".");
    QTest::newRow("Croatian, an extension only")
        << QByteArray("HRV") << QStringLiteral(".mpg")
        << QStringLiteral("Unesite ime datoteke u koju će se snimati ili je odaberite s \">>\".");
}

// Regression test: OK with an empty name did nothing and said nothing.
void TestEditorInput::okWithoutANameSaysWhatIsMissing()
{
    QFETCH(QByteArray, guiLng);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    setLanguage(guiLng.constData());
    openForAdding();
    editorUi().Edit1->setText(name);
    QString shown;
    WhenModalShown([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown = box->text();
            box->accept();
        }
    });
    QTest::mouseClick(editorUi().Button2, Qt::LeftButton);
    QTRY_VERIFY(!shown.isEmpty());
    QCOMPARE(shown, expected);
    // Nothing stored, the dialog stays open for the name.
    QCOMPARE(TaskCount, 0);
    QVERIFY(Form2->isVisible());
}

void TestEditorInput::dateBoxSpeaksTheInterfaceLanguage_data()
{
    QTest::addColumn<QByteArray>("guiLng");
    QTest::addColumn<QString>("userLocale");
    QTest::addColumn<QString>("weekday");
    // 4 March 2031 is a Tuesday.
    QTest::newRow("Slovenian on a C locale") << QByteArray("SLV") << "C" << QStringLiteral("torek");
    QTest::newRow("Croatian on an English locale") << QByteArray("HRV") << "en_GB" << QStringLiteral("utorak");
    QTest::newRow("English on a C locale") << QByteArray("ENU") << "C" << QStringLiteral("Tuesday");
    // The user's own locale where it speaks the interface language (its formats are the user's).
    QTest::newRow("Slovenian on a Slovenian locale") << QByteArray("SLV") << "sl_SI" << QStringLiteral("torek");
}

// Regression test: English weekday and month names in the date box under Slovenian and Croatian.
void TestEditorInput::dateBoxSpeaksTheInterfaceLanguage()
{
    QFETCH(QByteArray, guiLng);
    QFETCH(QString, userLocale);
    QFETCH(QString, weekday);
    QLocale::setDefault(QLocale(userLocale));
    setLanguage(guiLng.constData());
    openForAdding();
    editorUi().DateTimePicker1->setDate(testDay);
    const QString shown = editorUi().DateTimePicker1->text();
    QLocale::setDefault(QLocale::system());
    QVERIFY2(shown.contains(weekday, Qt::CaseInsensitive), qPrintable(shown));
}

void TestEditorInput::captionsKeepClearOfTheirFields_data()
{
    QTest::addColumn<QByteArray>("guiLng");
    QTest::addColumn<bool>("advanced");
    for (const char* language : { "ENU", "SLV", "HRV" })
        for (bool advanced : { false, true })
            QTest::addRow("%s %s", language, advanced ? "advanced" : "simple") << QByteArray(language) << advanced;
}

// Regression test: "Channel:", "Duration:", "Začetek:" and "Početak:" touched their fields, "No video" was cut.
void TestEditorInput::captionsKeepClearOfTheirFields()
{
    QFETCH(QByteArray, guiLng);
    QFETCH(bool, advanced);
    AdvancedMode = advanced;
    setLanguage(guiLng.constData());
    Form2->ApplyModeSwitch();
    openForAdding();
    Ui::TForm2& ui = editorUi();
    struct Pair {
        QLabel* label;
        QWidget* field;
    };
    const Pair pairs[] = { { ui.Label1, ui.Edit1 }, { ui.Label6, ui.ComboBox1 }, { ui.Label12, ui.ComboBox7 },
        { ui.Label2, ui.DateTimePicker1 }, { ui.Label3, ui.DateTimePicker2 }, { ui.Label4, ui.DateTimePicker3 },
        { ui.Label5, ui.DateTimePicker4 }, { ui.Label7, ui.ComboBox2 }, { ui.Label8, ui.ComboBox3 },
        { ui.Label9, ui.ComboBox4 }, { ui.Label10, ui.ComboBox5 }, { ui.Label11, ui.ComboBox6 } };
    for (const Pair& pair : pairs) {
        if (!pair.label->isVisible())
            continue;
        const int textRight = pair.label->x() + pair.label->sizeHint().width();
        QVERIFY2(textRight + 3 <= pair.field->x(),
            qPrintable(QStringLiteral("%1 \"%2\" ends at %3, its field starts at %4")
                           .arg(pair.label->objectName(), pair.label->text())
                           .arg(textRight)
                           .arg(pair.field->x())));
        QVERIFY2(pair.field->geometry().right() < pair.field->parentWidget()->width(),
            qPrintable(pair.field->objectName() + QStringLiteral(" leaves the window")));
    }
    if (ui.CheckBox1->isVisible()) {
        QVERIFY2(ui.CheckBox1->width() >= ui.CheckBox1->sizeHint().width(), qPrintable(ui.CheckBox1->text()));
        QVERIFY(ui.CheckBox1->geometry().right() < ui.GroupBox1->width());
    }
    // Every item of the codec lists shows whole in its box.
    for (QComboBox* list : { ui.ComboBox2, ui.ComboBox3 }) {
        if (!list->isVisible())
            continue;
        QStyleOptionComboBox option;
        option.initFrom(list);
        const QRect textRoom
            = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        for (int i = 0; i < list->count(); ++i)
            QVERIFY2(list->fontMetrics().horizontalAdvance(list->itemText(i)) <= textRoom.width(),
                qPrintable(list->itemText(i) + QStringLiteral(" is cut in ") + list->objectName()));
    }
    SaveScreenshot(Form2,
        QStringLiteral("editor-input-%1-%2")
            .arg(QString::fromLatin1(guiLng), advanced ? QStringLiteral("advanced") : QStringLiteral("simple")));
}

QTEST_MAIN(TestEditorInput)
#include "tst_editor_input.moc"
