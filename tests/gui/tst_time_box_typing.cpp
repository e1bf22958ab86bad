// Typing a time into a time box as people type one, key by key as a keyboard sends them (Shift for a ":"): over the
// whole text (Ctrl+A, a double click), after a click into one part, with or without colons, with one-digit parts, in a
// 24-hour format with and without a leading zero. Each row is a way of typing and the time it must give. Offscreen, on
// a plain time box with the editor's typing rules (ui/TimeBoxTyping); the editor's own boxes are driven in
// tst_editor_input.
#include "ui/TimeBoxTyping.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QTimeEdit>

#include <memory>

namespace {

// How the typing begins.
enum class Start {
    SelectAll, // Ctrl+A
    DoubleClick, // a double click on the hour
    ClickHour, // a click between the hour's digits
    ClickMinutes, // a click between the minutes' digits
    Home, // the cursor put at the start with Home
};

// Types as a keyboard does: a ":" is Shift and the colon key, and the Shift comes as a key of its own.
void typeAsAKeyboard(QWidget* box, const QString& typed)
{
    for (const QChar c : typed) {
        if (c == QLatin1Char(':')) {
            QTest::keyPress(box, Qt::Key_Shift);
            QTest::keyClick(box, Qt::Key_Colon, Qt::ShiftModifier);
            QTest::keyRelease(box, Qt::Key_Shift, Qt::ShiftModifier);
        } else {
            QTest::keyClick(box, c.toLatin1());
        }
    }
}

} // namespace

Q_DECLARE_METATYPE(Start)

class TestTimeBoxTyping : public QObject {
    Q_OBJECT

private slots:
    void typedTimeIsTheTime_data();
    void typedTimeIsTheTime();
};

void TestTimeBoxTyping::typedTimeIsTheTime_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<Start>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QTime>("expected");
    const QString zeros = QStringLiteral("HH:mm:ss");
    const QString plain = QStringLiteral("H:mm:ss");
    // Regression test: Ctrl+A and "13:56:00" gave 13:00:56.
    QTest::newRow("all, 13:56:00") << zeros << Start::SelectAll << "13:56:00" << QTime(13, 56, 0);
    QTest::newRow("all, 08:56:00") << zeros << Start::SelectAll << "08:56:00" << QTime(8, 56, 0);
    QTest::newRow("all, 23:59:59") << zeros << Start::SelectAll << "23:59:59" << QTime(23, 59, 59);
    QTest::newRow("all, 00:05:00") << zeros << Start::SelectAll << "00:05:00" << QTime(0, 5, 0);
    QTest::newRow("all, 20:15 without seconds") << zeros << Start::SelectAll << "20:15" << QTime(20, 15, 0);
    QTest::newRow("all, 13:56:07") << zeros << Start::SelectAll << "13:56:07" << QTime(13, 56, 7);
    QTest::newRow("all, digits only") << zeros << Start::SelectAll << "135600" << QTime(13, 56, 0);
    QTest::newRow("all, one-digit hour") << zeros << Start::SelectAll << "9:30:00" << QTime(9, 30, 0);
    QTest::newRow("all, one-digit hour 1") << zeros << Start::SelectAll << "1:30" << QTime(1, 30, 0);
    QTest::newRow("all, one-digit hour 2") << zeros << Start::SelectAll << "2:05:09" << QTime(2, 5, 9);
    QTest::newRow("all, one-digit minutes") << zeros << Start::SelectAll << "13:5:0" << QTime(13, 5, 0);
    QTest::newRow("all, 12:34:56") << zeros << Start::SelectAll << "12:34:56" << QTime(12, 34, 56);
    QTest::newRow("all, 10:00:00") << zeros << Start::SelectAll << "10:00:00" << QTime(10, 0, 0);
    QTest::newRow("all, 19:30:00") << zeros << Start::SelectAll << "19:30:00" << QTime(19, 30, 0);
    QTest::newRow("all, plain format 13:56:00") << plain << Start::SelectAll << "13:56:00" << QTime(13, 56, 0);
    QTest::newRow("all, plain format 9:05:00") << plain << Start::SelectAll << "9:05:00" << QTime(9, 5, 0);
    QTest::newRow("all, plain format 1:30") << plain << Start::SelectAll << "1:30" << QTime(1, 30, 0);
    QTest::newRow("double click, 13:56:00") << zeros << Start::DoubleClick << "13:56:00" << QTime(13, 56, 0);
    QTest::newRow("click hour, 13:56:00") << zeros << Start::ClickHour << "13:56:00" << QTime(13, 56, 0);
    QTest::newRow("click hour, 13:56") << zeros << Start::ClickHour << "13:56" << QTime(13, 56, 0);
    QTest::newRow("click hour, 1356") << zeros << Start::ClickHour << "1356" << QTime(13, 56, 0);
    QTest::newRow("click hour, 7:45") << zeros << Start::ClickHour << "7:45" << QTime(7, 45, 0);
    QTest::newRow("click minutes, 45") << zeros << Start::ClickMinutes << "45" << QTime(19, 45, 0);
    QTest::newRow("click minutes, 45:10") << zeros << Start::ClickMinutes << "45:10" << QTime(19, 45, 10);
    QTest::newRow("home, 13:56:00") << zeros << Start::Home << "13:56:00" << QTime(13, 56, 0);
    QTest::newRow("home, 21:00") << zeros << Start::Home << "21:00" << QTime(21, 0, 0);
}

void TestTimeBoxTyping::typedTimeIsTheTime()
{
    QFETCH(QString, format);
    QFETCH(Start, start);
    QFETCH(QString, typed);
    QFETCH(QTime, expected);
    QWidget window;
    auto* box = new QTimeEdit(&window);
    box->setDisplayFormat(format);
    box->setTime(QTime(19, 30, 0));
    box->setGeometry(8, 8, 120, 24);
    EnableTimeBoxTyping(box);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    box->setFocus();
    QLineEdit* text = box->findChild<QLineEdit*>();
    QVERIFY(text);
    const QFontMetrics metrics(text->font());
    const int left = text->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2;
    const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
    const int colon = metrics.horizontalAdvance(QLatin1Char(':'));
    const int middle = text->height() / 2;
    const int hourDigits = text->text().indexOf(QLatin1Char(':'));
    switch (start) {
    case Start::SelectAll:
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(left, middle));
        QTest::qWait(20);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(text->selectedText(), text->text());
        break;
    case Start::DoubleClick:
        QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(left + digit / 2, middle));
        QTest::qWait(20);
        break;
    case Start::ClickHour:
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(left + digit, middle));
        QTest::qWait(20);
        break;
    case Start::ClickMinutes:
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(left + hourDigits * digit + colon + digit, middle));
        QTest::qWait(20);
        break;
    case Start::Home:
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(left + digit, middle));
        QTest::qWait(20);
        QTest::keyClick(box, Qt::Key_Home);
        break;
    }
    typeAsAKeyboard(box, typed);
    QCOMPARE(box->time(), expected);
}

QTEST_MAIN(TestTimeBoxTyping)
#include "tst_time_box_typing.moc"
