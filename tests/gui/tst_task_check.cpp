// The task check in the windows: the editor's warning box (Yes saves, No
// keeps the editor open with its values), the repeat choice stored and
// loaded, the marks and reasons of the task list and their refresh, Delete
// old and repeating tasks, the tray icon's tooltip, the padding boxes of the
// settings dialog.
#include "gui/GuiTestSupport.h"
#include "gui/TaskFixtures.h"
#include "mock/MockClock.h"

#include "components/ExtComDlg.h"
#include "core/ChannelList.h"
#include "core/Language.h"
#include "core/OleDate.h"
#include "core/RepeatSchedule.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"
#include "platform/WakeTimer.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"
#include "ui/GuiResources.h"
#include "ui/TaskMarks.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

#include "ui_Unit1.h"
#include "ui_Unit2.h"
#include "ui_Unit3.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace {

// Tuesday 20 May 2031.
const QDate testDay(2031, 5, 20);

// Form2 is dereferenced unchecked, so this works only between CreateMainWindowAndEditor in
// initTestCase and DestroyMainWindowAndEditor in cleanupTestCase.
Ui::TForm2& editorUi()
{
    return *Form2->ui;
}

// Found by object name at run time. After a renaming this still compiles but returns null, which
// the callers dereference at once.
QComboBox* repeatBox()
{
    return Form2->findChild<QComboBox*>(QStringLiteral("RepeatBox"));
}

// day runs from 1 to 7 and matches bit day - 1 of the repeat mask. Day 1 is Monday (0x01) and day
// 4 is Thursday (0x08).
QToolButton* dayBox(int day)
{
    return Form2->findChild<QToolButton*>(QStringLiteral("RepeatDay%1").arg(day));
}

// Rows count from 1 here, as in TaskTable, while the table widget counts its items from 0 without
// the header. Row 1 is therefore item row 0. The result is null for a cell that has no item. The
// row comes first here, but GridCell takes the column first.
QTableWidgetItem* cell(int row, int column)
{
    return Form1->ui->StringGrid1->item(row - 1, column);
}

QString tip(int row)
{
    return cell(row, 0) ? cell(row, 0)->toolTip() : QString();
}

// The marks of the name cell: a warning, a repeat mark, or the warning with a repeat badge.
bool sameIcon(const QIcon& a, const QIcon& b)
{
    // QIcon has no comparison of its own, so both icons are drawn at the same size and their
    // pixels compared.
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

bool warned(int row)
{
    if (!cell(row, 0) || cell(row, 0)->icon().isNull())
        return false;
    return !sameIcon(cell(row, 0)->icon(), MarkIcon("repeat"));
}

bool repeatMarked(int row)
{
    if (!cell(row, 0) || cell(row, 0)->icon().isNull())
        return false;
    return !sameIcon(cell(row, 0)->icon(), MarkIcon("warning"));
}

} // namespace

class TestTaskCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void warningBoxYesSaves();
    void warningBoxNoKeepsTheEditorOpen();
    void noProblemNoQuestion();
    void repeatChoiceStoredAndLoaded_data();
    void repeatChoiceStoredAndLoaded();
    void marksAndTooltips();
    void marksFollowChannelsAndSettings();
    void deleteOldLeavesRepeatingTasks();
    void trayTooltipTellsTheNextEvent_data();
    void trayTooltipTellsTheNextEvent();
    void paddingBoxes();
    void severalAtOnceAndTheAddressConflictAtOk();

private:
    // Opens the editor for adding and runs action while it is shown.
    void withEditor(const std::function<void()>& action)
    {
        // The callback must be registered before AddClick, because AddClick returns only when the
        // editor has closed. For the same reason the callback may hold references to the locals of
        // this call.
        bool shown = false;
        WhenModalShown([&](QWidget* modal) {
            QCOMPARE(modal, static_cast<QWidget*>(Form2));
            shown = true;
            action();
            // A failed check inside action returns from action alone, so this line is still
            // reached and closes the editor. Without it AddClick would keep waiting on the open
            // window.
            if (Form2->isVisible())
                Form2->reject();
        });
        Form1->AddClick();
        QVERIFY(shown);
    }

    // Presses the editor's OK and answers its warning box; the box's text, empty when none came up.
    QString pressOk(QMessageBox::StandardButton answer)
    {
        QString text;
        WhenModalShown(
            [&](QWidget* modal) {
                // The editor is itself modal, so a window that is not a message box is left alone.
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box)
                    return;
                QCOMPARE(box->objectName(), QStringLiteral("TaskProblemsBox"));
                // The text is copied before the click, which ends the box.
                text = box->text();
                box->button(answer)->click();
            },
            3000);
        // The box runs inside this click, so text is already filled when the click returns. If no
        // box came up, text is still empty.
        QTest::mouseClick(editorUi().Button2, Qt::LeftButton);
        return text;
    }

    QString folder() const { return m_files.path(); }
    // The path lies in the temporary folder, which exists, so such a task gives no warning about
    // its folder. File type 2 is MPEG-TS, and days moves the start away from testDay.
    TTaskRecord task(const QString& name, const QTime& start, int minutes, int channel = 1, int days = 0)
    {
        return TestTaskLasting((folder() + QLatin1Char('/') + name + QStringLiteral(".ts")).toStdString(),
            QDateTime(testDay.addDays(days), start), 60LL * minutes, 2, channel);
    }

    GuiTestEnvironment m_env;
    QTemporaryDir m_files;
    std::unique_ptr<MockClock> m_clock;
};

// The player path and the channel file are set before the windows are created. No test here writes
// none.m3u, so the channels come from the table that init fills.
void TestTaskCheck::initTestCase()
{
    QVERIFY(m_files.isValid());
    VLCLocation = "/bin/true"; // a player program that is there
    ChannelFile = (m_files.path() + QStringLiteral("/none.m3u")).toStdString();
    CreateMainWindowAndEditor();
    Form3 = new TForm3;
    Form3->GUILocalize();
}

void TestTaskCheck::init()
{
    m_clock = std::make_unique<MockClock>(QDateTime(testDay, QTime(9, 0)));
    Recording = false;
    NextTask = 0;
    StartEarly = 0;
    EndLate = 0;
    SuspendMode = 0;
    MaxRecordings = 1;
    VLCLocation = "/bin/true";
    ChannelCount = 2;
    ChannelTable[1] = { "Alpha", "udp://@239.0.0.1:1234" };
    ChannelTable[2] = { "Beta", "udp://@239.0.0.2:1234" };
    GUILng = "ENU";
    AdvancedMode = false;
    Form1->GUILocalize();
    Form2->GUILocalize();
    Form2->ApplyModeSwitch();
    Form2->ESaveDialog1->FilterIndex = 2; // MPEG-TS
    ShowTasks({});
}

// The wake is cancelled while the clock it was planned with still exists.
void TestTaskCheck::cleanup()
{
    CancelWake();
    m_clock.reset();
}

// Taken down in the reverse order of initTestCase. The pointer is cleared so that nothing can
// reach the deleted dialog through it.
void TestTaskCheck::cleanupTestCase()
{
    delete Form3;
    Form3 = nullptr;
    DestroyMainWindowAndEditor();
}

// The name points into a subfolder that does not exist, which is a reason to ask but not to
// refuse. After Yes the editor must be closed and the task stored with exactly the name typed.
void TestTaskCheck::warningBoxYesSaves()
{
    // Declared outside the lambda so that the text can still be checked after the editor has
    // closed.
    QString text;
    withEditor([&] {
        editorUi().Edit1->setText(folder() + QStringLiteral("/no such folder/news.ts"));
        text = pressOk(QMessageBox::Yes);
        QVERIFY(!Form2->isVisible());
    });
    QVERIFY2(text.contains(QStringLiteral("does not exist")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Save it anyway?")));
    QCOMPARE(TaskCount, 1);
    QCOMPARE(QString::fromStdString(TaskTable[1].FileName.str()), folder() + QStringLiteral("/no such folder/news.ts"));
}

void TestTaskCheck::warningBoxNoKeepsTheEditorOpen()
{
    // A task that overlaps one already in the list, on another channel.
    ShowTasks({ task("film", QTime(9, 0), 90, 1) });
    QString text;
    withEditor([&] {
        editorUi().Edit1->setText(folder() + QStringLiteral("/news.ts"));
        // The box counts from 0, so item 1 is channel 2, "Beta". The film is on channel 1.
        editorUi().ComboBox1->setCurrentIndex(1);
        editorUi().DateTimePicker1->setDate(testDay);
        // The film runs from 9:00 to 10:30, so a start at 10:00 falls into its last half hour.
        editorUi().DateTimePicker2->setTime(QTime(10, 0));
        text = pressOk(QMessageBox::No);
        // Still open, with everything as the user left it.
        QVERIFY(Form2->isVisible());
        QCOMPARE(editorUi().Edit1->text(), folder() + QStringLiteral("/news.ts"));
        QCOMPARE(editorUi().ComboBox1->currentIndex(), 1);
        QCOMPARE(editorUi().DateTimePicker2->time(), QTime(10, 0));
        QCOMPARE(TaskCount, 1);
    });
    // Checked after withEditor has closed the editor. The second look at TaskCount shows that
    // closing it after No stores nothing either.
    QVERIFY2(text.contains(QStringLiteral("Overlaps \"film\" (row 1): this task will start late")), qPrintable(text));
    QCOMPARE(TaskCount, 1);
}

// The text begins as "unset", so comparing it with an empty text also proves that pressOk ran. The
// answer is No on purpose: had a question come up, the task would not be stored and TaskCount
// would stay 0.
void TestTaskCheck::noProblemNoQuestion()
{
    // Waking from sleep is not available to a test: that is a note, never a question.
    QString text = QStringLiteral("unset");
    withEditor([&] {
        editorUi().Edit1->setText(folder() + QStringLiteral("/sound.ts"));
        text = pressOk(QMessageBox::No);
    });
    QCOMPARE(text, QString());
    QCOMPARE(TaskCount, 1);
}

// In the mask bit 0 is Monday and bit 6 is Sunday, so 0x7F is all seven days and 0x1F Monday to
// Friday. testDay is a Tuesday. Adding 4 days gives Saturday, whose next working day is Monday, 6
// days after testDay.
void TestTaskCheck::repeatChoiceStoredAndLoaded_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("ticked"); // days ticked for "Chosen days"
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QDate>("storedDate");
    QTest::newRow("once") << 0 << 0 << testDay << 0 << testDay;
    QTest::newRow("daily") << 1 << 0 << testDay << 0x7F << testDay;
    QTest::newRow("Monday to Friday") << 2 << 0 << testDay << 0x1F << testDay;
    QTest::newRow("Monday to Friday set on a Saturday begins on Monday")
        << 2 << 0 << testDay.addDays(4) << 0x1F << testDay.addDays(6);
    // The day after testDay is a Wednesday, which is bit 2, or 0x04.
    QTest::newRow("weekly on the date's weekday") << 3 << 0 << testDay.addDays(1) << 0x04 << testDay.addDays(1);
    // Monday (0x01) and Thursday (0x08) give 0x09. Counted from the Tuesday, Thursday comes first,
    // so the stored date moves on by 2 days.
    QTest::newRow("chosen days: Monday and Thursday") << 4 << (0x01 | 0x08) << testDay << 0x09 << testDay.addDays(2);
}

void TestTaskCheck::repeatChoiceStoredAndLoaded()
{
    QFETCH(int, item);
    QFETCH(int, ticked);
    QFETCH(QDate, date);
    QFETCH(int, mask);
    QFETCH(QDate, storedDate);
    withEditor([&] {
        editorUi().Edit1->setText(folder() + QStringLiteral("/series.ts"));
        editorUi().DateTimePicker1->setDate(date);
        // The clock stands at 9:00, so 20:15 is still ahead and a matching date needs no move to a
        // later occurrence.
        editorUi().DateTimePicker2->setTime(QTime(20, 15));
        repeatBox()->setCurrentIndex(item);
        // The day buttons may be pressed only with item 4, "Chosen days". A click toggles its
        // button, so the expected mask also requires that no day was ticked beforehand.
        for (int day = 1; day <= 7; ++day) {
            QCOMPARE(dayBox(day)->isEnabled(), item == 4);
            if (item == 4 && (ticked & (1 << (day - 1))))
                QTest::mouseClick(dayBox(day), Qt::LeftButton);
        }
        pressOk(QMessageBox::Yes);
    });
    QCOMPARE(TaskCount, 1);
    // The casts make both sides the same type, which QCOMPARE demands, and let a failure print
    // numbers.
    QCOMPARE(int(RepeatMask(TaskTable[1])), mask);
    QCOMPARE(FromOleDate(TaskTable[1].StartTime), QDateTime(storedDate, QTime(20, 15)));
    QCOMPARE(TaskTable[1].Reserved[1], uint8_t(0));
    QCOMPARE(TaskTable[1].Reserved[2], uint8_t(0));
    // The grid shows the occurrence, marked as repeating.
    QCOMPARE(Form1->GridCell(1, 1), FormatShortDate(TaskTable[1].StartTime));
    // Called directly, so the check on the next line need not wait for the window to refresh its
    // marks.
    RefreshTaskMarks(Form1);
    QCOMPARE(repeatMarked(1), mask != 0);

    // Saved and loaded again, then opened for editing: the same choice.
    SaveTaskFile();
    // The count is cleared so that the task checked below can only have come from the file.
    TaskCount = 0;
    LoadTaskFile();
    QCOMPARE(TaskCount, 1);
    QCOMPARE(int(RepeatMask(TaskTable[1])), mask);
    bool shown = false;
    WhenModalShown([&](QWidget*) {
        shown = true;
        // The choice has to be recognised again from the stored record. Mask 0x04 with a start on
        // a Wednesday must come back as item 3, weekly, not as item 4 with a single chosen day.
        QCOMPARE(repeatBox()->currentIndex(), item);
        int days = 0;
        // The buttons show the days of every choice, not only of "Chosen days": a daily task must
        // read back as 0x7F.
        for (int day = 1; day <= 7; ++day)
            days |= dayBox(day)->isChecked() ? 1 << (day - 1) : 0;
        QCOMPARE(days, mask);
        Form2->reject();
    });
    // OpenForEditing also returns only after the editor has closed, so shown is settled on the
    // next line.
    Form2->OpenForEditing(1);
    QVERIFY(shown);
}

void TestTaskCheck::marksAndTooltips()
{
    TTaskRecord refused = task("refused", QTime(10, 0), 30);
    refused.AudioCodec = 6; // FLAC in MPEG-TS
    TTaskRecord daily = task("daily", QTime(18, 0), 30, 2);
    SetRepeatMask(daily, RepeatMondayToFriday);
    ShowTasks({ refused, task("sound", QTime(12, 0), 30), daily });
    RefreshTaskMarks(Form1);
    QVERIFY(warned(1));
    QVERIFY2(tip(1).contains(QStringLiteral("cannot write FLAC audio into MPEG-TS files")), qPrintable(tip(1)));
    QCOMPARE(cell(1, 3)->toolTip(), tip(1)); // the whole row tells it
    QVERIFY(!warned(2));
    QVERIFY(!tip(2).contains(QStringLiteral("cannot")));
    QVERIFY(!warned(3));
    QVERIFY(repeatMarked(3));
    QVERIFY2(tip(3).contains(QStringLiteral("Repeats: Monday to Friday")), qPrintable(tip(3)));
    SaveScreenshot(Form1, QStringLiteral("task_list_marks"));
    // A repeating task with a problem: both marks.
    TTaskRecord brokenDaily = daily;
    brokenDaily.AudioCodec = 7; // Speex in MPEG-TS
    ShowTasks({ brokenDaily });
    RefreshTaskMarks(Form1);
    QVERIFY(warned(1));
    QVERIFY(repeatMarked(1));
    ShowTasks({ refused, task("sound", QTime(12, 0), 30), daily });
    RefreshTaskMarks(Form1);

    // The marks move with the tasks when the list is sorted (by name: daily, refused, sound).
    Form1->StringGrid1HeaderClicked(0);
    QTRY_VERIFY(warned(2));
    QVERIFY(!warned(1));
    QVERIFY(repeatMarked(1));
    QVERIFY(!repeatMarked(2));
    // ... and when one is deleted.
    Form1->SetGridRow(2);
    Form1->RemoveClick();
    QTRY_VERIFY(!warned(1) && !warned(2));

    // In another language.
    ShowTasks({ refused });
    GUILng = "SLV";
    Form1->GUILocalize();
    QTRY_VERIFY(tip(1).contains(QStringLiteral("Predvajalnik ne more zapisati zvoka FLAC")));
}

void TestTaskCheck::marksFollowChannelsAndSettings()
{
    // The first task ends at 11:00, exactly when the second begins. Without padding that is no
    // overlap, so both rows start unmarked.
    ShowTasks({ task("first", QTime(10, 0), 60, 1), task("second", QTime(11, 0), 60, 2) });
    RefreshTaskMarks(Form1);
    QVERIFY(!warned(1) && !warned(2));

    // A refreshed channel list without the second channel.
    const QString list = folder() + QStringLiteral("/one.m3u");
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#EXTM3U\n#EXTINF:-1,Alpha\nudp://@239.0.0.1:1234\n");
    // Closed here so that the whole list is on disk before SettleChannelList reads it.
    file.close();
    ChannelFile = list.toStdString();
    Form1->SettleChannelList(false);
    QTRY_VERIFY(warned(2));
    QVERIFY2(tip(2).contains(QStringLiteral("There is no channel 2 in the channel list")), qPrintable(tip(2)));
    QVERIFY(!warned(1));

    // Padding set in the settings dialog: now they overlap (other channels).
    ChannelCount = 2;
    // Channel 2 is put back by hand, so what row 2 reports after the dialog is the overlap and not
    // the missing channel.
    ChannelTable[2] = { "Beta", "udp://@239.0.0.2:1234" };
    bool shown = false;
    WhenModalShown([&](QWidget* modal) {
        shown = true;
        // 5 minutes at the end become 300 seconds, so the first task lasts until 11:05 and reaches
        // into the second, which begins at 11:00.
        Form3->findChild<QSpinBox*>(QStringLiteral("EndLateBox"))->setValue(5);
        Form3->ui->Edit2->setText(folder() + QStringLiteral("/two.m3u")); // missing: no channels
        QTest::mouseClick(Form3->ui->Button3, Qt::LeftButton);
        // If the click left the dialog open, it is closed here, because Button3Click returns only
        // then.
        if (modal->isVisible())
            static_cast<QDialog*>(modal)->reject();
    });
    Form1->Button3Click();
    QVERIFY(shown);
    QCOMPARE(EndLate, 300);
    QTRY_VERIFY2(tip(2).contains(QStringLiteral("Overlaps \"first\" (row 1)")), qPrintable(tip(2)));
}

// At 21:00 both "old" (until 19:30) and today's "daily" (until 20:30) are over. Judged by the end
// time alone the daily task would go too, so this shows that a repeating task is spared.
// "tomorrow" has not begun.
void TestTaskCheck::deleteOldLeavesRepeatingTasks()
{
    m_clock->set(QDateTime(testDay, QTime(21, 0)));
    TTaskRecord daily = task("daily", QTime(20, 0), 30);
    SetRepeatMask(daily, RepeatDaily);
    ShowTasks({ task("old", QTime(19, 0), 30), daily, task("tomorrow", QTime(8, 0), 30, 1, 1) });
    Form1->Button5Click();
    QCOMPARE(TaskCount, 2);
    QCOMPARE(Form1->GridCell(0, 1), QStringLiteral("daily"));
    QCOMPARE(Form1->GridCell(0, 2), QStringLiteral("tomorrow"));
}

// The tested modes are 1 for standby, 3 for power off and 0 for nothing. The second part is the
// one the test waits for, so it must stay at index 1 in every row.
void TestTaskCheck::trayTooltipTellsTheNextEvent_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("suspendMode");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("English, standby") << "ENU" << 1
                                      << QStringList { "Velnaro", "Next: \"news\", ", "afterwards standby" };
    QTest::newRow("Slovenian, power off")
        << "SLV" << 3 << QStringList { "Velnaro", "Naslednje: \"news\", ", "nato izklop" };
    QTest::newRow("Croatian, nothing") << "HRV" << 0
                                       << QStringList { "Velnaro", "Sljedeće: \"news\", ", "zatim ništa" };
}

void TestTaskCheck::trayTooltipTellsTheNextEvent()
{
    QFETCH(QString, language);
    QFETCH(int, suspendMode);
    QFETCH(QStringList, parts);
    // Found by its type, so the icon has to be a child of the main window.
    QSystemTrayIcon* tray = Form1->findChild<QSystemTrayIcon*>();
    QVERIFY(tray);
    GUILng = language.toStdString();
    SuspendMode = suspendMode;
    // The list is emptied first and its tooltip awaited. The wait for the next task below then
    // cannot be satisfied by a text left from an earlier data row.
    ShowTasks({});
    Form1->GUILocalize();
    QTRY_COMPARE(tray->toolTip(), QString::fromStdString(Text("check.next_none")));

    // "news" is second in the list but begins at 19:30, before "later" at 22:00. The tooltip must
    // therefore choose by time and not by position.
    ShowTasks({ task("later", QTime(22, 0), 30), task("news", QTime(19, 30), 30) });
    QTRY_VERIFY(tray->toolTip().contains(parts[1]));
    // One copy is taken, so that every part is looked for in the same text even if the tooltip
    // changes meanwhile.
    const QString tipText = tray->toolTip();
    for (const QString& part : parts)
        QVERIFY2(tipText.contains(part), qPrintable(tipText));
    QVERIFY(tipText.contains(FormatLongTime(TaskTable[2].StartTime)));
    // Whether the computer is woken, as the scheduler's wake timer can.
    const bool wakes = CurrentWakeTimer() && CurrentWakeTimer()->WakesSystem();
    QVERIFY2(tipText.contains(QString::fromStdString(Text(wakes ? "check.next_wakes" : "check.next_no_wake"))),
        qPrintable(tipText));

    // While a recording runs: that one, until its end.
    Recording = true;
    // Only the globals of a running recording are set, and no player is started. ShowTaskStatus
    // then brings the new state to the windows.
    NextTask = 2;
    NextEnd = TaskTable[2].EndTime;
    Form1->ShowTaskStatus(2, "Rec");
    QTRY_VERIFY2(tray->toolTip().contains(FormatLongTime(TaskTable[2].EndTime)), qPrintable(tray->toolTip()));
    QVERIFY(tray->toolTip().contains(QStringLiteral("\"news\"")));
    QVERIFY(!tray->toolTip().contains(QStringLiteral("\"later\"")));
    Recording = false;
    NextTask = 0;
}

// The boxes show minutes while the globals hold seconds. 90 seconds appear as 2 and 600 as 10. The
// dialog is confirmed twice, first with only the end padding changed and then with only the early
// one.
void TestTaskCheck::paddingBoxes()
{
    StartEarly = 90; // not whole minutes: kept while its box is not changed
    EndLate = 600;
    ShowTasks({ task("later", QTime(22, 0), 30) });
    ScheduleNextTask();
    QCOMPARE(NextTask, 1);
    // A copy, because the second confirmation plans again and overwrites NextStart.
    const TDateTime armedBefore = NextStart;
    bool shown = false;
    WhenModalShown([&](QWidget* modal) {
        shown = true;
        auto* early = Form3->findChild<QSpinBox*>(QStringLiteral("StartEarlyBox"));
        auto* late = Form3->findChild<QSpinBox*>(QStringLiteral("EndLateBox"));
        QCOMPARE(early->value(), 2);
        QCOMPARE(late->value(), 10);
        QCOMPARE(late->maximum(), 360);
        late->setValue(15);
        Form3->ui->Edit2->setText(folder() + QStringLiteral("/none.m3u"));
        QTest::mouseClick(Form3->ui->Button3, Qt::LeftButton);
        if (modal->isVisible())
            static_cast<QDialog*>(modal)->reject();
    });
    Form1->Button3Click();
    QVERIFY(shown);
    // Still 90: writing back the 2 minutes shown would have made it 120. Only the changed box is
    // converted, 15 minutes to 900 seconds.
    QCOMPARE(StartEarly, 90);
    QCOMPARE(EndLate, 900);
    // The wake stays with the start (the early padding did not change) ...
    QCOMPARE(NextStart, armedBefore);
    // ... and moves with it when it does.
    WhenModalShown([&](QWidget* modal) {
        Form3->findChild<QSpinBox*>(QStringLiteral("StartEarlyBox"))->setValue(10);
        QTest::mouseClick(Form3->ui->Button3, Qt::LeftButton);
        if (modal->isVisible())
            static_cast<QDialog*>(modal)->reject();
    });
    Form1->Button3Click();
    QCOMPARE(StartEarly, 600);
    // Times are in days, so the difference is multiplied by 86400 to get seconds. The early
    // padding grows from 90 to 600 seconds, so the wake moves 510 seconds earlier. The margin of 1
    // second absorbs rounding.
    QVERIFY(std::abs((armedBefore - NextStart) * 86400 - (600 - 90)) < 1);
    // Stored as seconds in the settings file.
    StartEarly = 0;
    // Both values are cleared so that LoadSettings has to bring them back from the file.
    EndLate = 0;
    LoadSettings();
    QCOMPARE(StartEarly, 600);
    QCOMPARE(EndLate, 900);
    SaveScreenshot(Form3, QStringLiteral("settings_padding"));
}

// With two recorders an overlap on another channel asks nothing; two entries on one unicast address are told at
// OK and marked in the list; the tray tooltip names the next start beside the recording that runs.
void TestTaskCheck::severalAtOnceAndTheAddressConflictAtOk()
{
    MaxRecordings = 2;
    ChannelCount = 4;
    ChannelTable[3] = { "Gamma", "udp://@127.0.0.1:5000" };
    ChannelTable[4] = { "Gamma HD", "udp://@127.0.0.1:5000" };
    // Two hours: the check counts the space of every task before it, and the
    // test folder may be on a disk with less room than four hours need.
    ShowTasks({ task("film", QTime(9, 30), 120, 3) });
    QString text = QStringLiteral("unset");
    withEditor([&] {
        editorUi().Edit1->setText(folder() + QStringLiteral("/other.ts"));
        editorUi().ComboBox1->setCurrentIndex(1); // Beta, a group of its own
        editorUi().DateTimePicker1->setDate(testDay);
        editorUi().DateTimePicker2->setTime(QTime(10, 0));
        text = pressOk(QMessageBox::No);
    });
    QCOMPARE(text, QString());
    QCOMPARE(TaskCount, 2);
    // After the second, still within the first: only the address stands in the way.
    const QTime afterOther = FromOleDate(TaskTable[2].EndTime).time();
    QVERIFY(afterOther < QTime(13, 0));

    withEditor([&] {
        editorUi().Edit1->setText(folder() + QStringLiteral("/news.ts"));
        editorUi().ComboBox1->setCurrentIndex(3); // Gamma HD: Gamma's address
        editorUi().DateTimePicker1->setDate(testDay);
        editorUi().DateTimePicker2->setTime(afterOther);
        text = pressOk(QMessageBox::Yes);
    });
    QVERIFY2(text.contains(QStringLiteral("Opens the same address (udp://@127.0.0.1:5000) as \"film\" (row 1)")),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Save it anyway?")));
    QCOMPARE(TaskCount, 3);
    RefreshTaskMarks(Form1);
    QTRY_VERIFY(warned(1) && warned(3));
    QVERIFY(!warned(2));
    QVERIFY2(tip(1).contains(QStringLiteral("\"news\" (row 3) opens the same address")), qPrintable(tip(1)));
    SaveScreenshot(Form1, QStringLiteral("task_list_address_conflict"));

    QSystemTrayIcon* tray = Form1->findChild<QSystemTrayIcon*>();
    QVERIFY(tray);
    m_clock->set(QDateTime(testDay, QTime(9, 45)));
    Recording = true;
    NextTask = 1;
    NextEnd = TaskTable[1].EndTime;
    Form1->ShowTaskStatus(1, "Rec");
    QTRY_VERIFY2(tray->toolTip().contains(QStringLiteral("Next: \"other\"")), qPrintable(tray->toolTip()));
    QVERIFY(tray->toolTip().startsWith(QStringLiteral("Velnaro: recording \"film\" until ")));
    Recording = false;
    NextTask = 0;
}

// Supplies main with a QApplication, which widgets need. The moc file is included below because a
// class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestTaskCheck)
#include "tst_task_check.moc"
