// How a recording went, as the main window shows it: the status cell and its
// tooltip for each outcome in the three languages (read back from the journal
// at start-up), the window missed while Velnaro was not running, and the
// tray's notification for a recording that failed.
#include "gui/GuiTestSupport.h"
#include "gui/TestFiles.h"
#include "mock/TestTasks.h"

#include "core/Journal.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/TaskRowName.h"
#include "sched/OutcomeJudge.h"
#include "sched/SchedulerState.h"
#include "ui/DialogsOnDemand.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui_Unit1.h"
#include "ui_Unit3.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// Starts the main window on a prepared journal and task list, or records by hand, and checks that
// the outcome reads the same in the status cell, its tooltip, the journal and the tray's notices.
// createForm installs a handler that collects notices into m_notices instead of showing them, and
// can be called twice in a test to act as a restart over the same folders. The journal keeps its
// reasons in English, and the window puts them into the interface language when it shows them.
// Settings, scheduler state, the task table and the form pointers are globals, so init resets them
// and cleanup closes and frees what a test left open.
struct Notice {
    QString title;
    QString message;
};

} // namespace

class RecordingOutcomeTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void outcomesFromTheJournalInEachLanguage_data();
    void outcomesFromTheJournalInEachLanguage();
    void failedRecordingRaisesANotification();
    void tooltipWhileRecordingAndAfterStop();
    void languageSwitchSaysEverythingAgain();

private:
    TForm1* createForm(const QByteArray& language, const std::vector<TTaskRecord>& tasks);
    // Rows count from 1 here, as in GridCell, but from 0 in the table widget: tooltip(2) reads
    // item(1, 4). The row must be one the grid has filled.
    QString tooltip(int row) const { return m_form->ui->StringGrid1->item(row - 1, 4)->toolTip(); }

    // Comes before m_form, so the form is destroyed first if both are still held.
    std::unique_ptr<GuiTestEnvironment> m_env;
    std::unique_ptr<TForm1> m_form;
    // Filled by the handler set in createForm; a test that starts the form again clears it first,
    // so that it counts the second start's notices alone.
    std::vector<Notice> m_notices;
};

void RecordingOutcomeTest::init()
{
    m_env = std::make_unique<GuiTestEnvironment>();
    // These resets reach process-wide state that would otherwise carry over from the test before:
    // settings, the scheduler, and the task table with its count.
    ResetSettings();
    ResetSchedulerState();
    TaskCount = 0;
    TaskTable.fill(EmptyTaskRecord());
    m_notices.clear();
}

void RecordingOutcomeTest::cleanup()
{
    // Closing one modal box can uncover another below it, so this repeats until none is active.
    while (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("SchedulerMessage"))
            widget->close();
    // The dialogs may never have been opened in a test, and delete accepts null. The pointers are
    // cleared so that the next test does not take a freed dialog for a living one.
    delete Form2;
    Form2 = nullptr;
    delete Form3;
    Form3 = nullptr;
    // The global is cleared before the form it points to is destroyed, and the environment goes
    // last because the form may still use its folders while it closes down.
    Form1 = nullptr;
    m_form.reset();
    m_env.reset();
}

// Writes list, settings and tasks, then starts a new form. On a second call in the same test the
// journal is left as it is, so the new form meets what the previous one recorded, just as after a
// restart.
TForm1* RecordingOutcomeTest::createForm(const QByteArray& language, const std::vector<TTaskRecord>& tasks)
{
    WriteTextFile(m_env->root() + QStringLiteral("/list.m3u"), "#EXTM3U\n#EXTINF:-1,Test\nudp://@127.0.0.1:1234\n");
    WriteTextFile(m_env->root() + QStringLiteral("/config/Velnaro/Velnaro.conf"),
        "[General]\nVLCLocation=" VELNARO_BINARY_DIR "/fake-player\nChannelFile=" + m_env->root().toUtf8()
            + "/list.m3u\nDisplayRec=0\nSuspendMode=0\nGUILng=" + language + "\n");
    SaveTasksToFile(tasks);
    // The old form has to be gone before the scheduler's state is reset and the new form made, or
    // two forms would share the same globals.
    Form1 = nullptr;
    m_form.reset();
    ResetSchedulerState();
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    m_form->OverrideTrayAvailable(false);
    // Installed before FormCreate, because a window missed while the program was not running is
    // reported during start-up, and a later handler would not hear of it.
    m_form->SetTrayMessageHandler([this](const QString& title, const QString& message) {
        m_notices.push_back({ title, message });
    });
    m_form->FormCreate({});
    return m_form.get();
}

void RecordingOutcomeTest::outcomesFromTheJournalInEachLanguage_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QStringList>("statuses"); // done, short, failed, stopped, missed, missed now
    QTest::addColumn<QStringList>("reasons"); // in the tooltips of the same rows
    QTest::addColumn<QString>("restarts"); // the tooltip's restarts line of the short one
    // The position in the lists is the task's row minus one. The fourth recording was stopped by
    // the user and still reads "Done"; its tooltip alone tells it from a full one.
    QTest::newRow("English") << QByteArray("ENU")
                             << QStringList { "Done", "Short", "Failed", "Done", "Missed", "Missed" }
                             << QStringList { "Recorded in full", "the stream stopped before the end",
                                    "the folder /nowhere does not exist", "stopped by the user",
                                    "Velnaro was not running", "Velnaro was not running" }
                             << QStringLiteral("Restarts: 2");
    // "Done" stays English in the Slovenian and Croatian rows too, while the other statuses are
    // translated.
    QTest::newRow("Slovenian") << QByteArray("SLV")
                               << QStringList { "Done", "Nepopolno", "Neuspelo", "Done", "Zamujeno", "Zamujeno" }
                               << QStringList { "Posneto v celoti", "pretok se je ustavil pred koncem",
                                      "mapa /nowhere ne obstaja", "ustavil uporabnik", "Velnaro ni tekel",
                                      "Velnaro ni tekel" }
                               << QStringLiteral("Ponovnih zagonov: 2");
    QTest::newRow("Croatian") << QByteArray("HRV")
                              << QStringList { "Done", "Nepotpuno", "Neuspjelo", "Done", "Propušteno", "Propušteno" }
                              << QStringList { "Snimljeno u cijelosti", "prijenos je stao prije kraja",
                                     "mapa /nowhere ne postoji", "zaustavio korisnik", "Velnaro nije bio pokrenut",
                                     "Velnaro nije bio pokrenut" }
                              << QStringLiteral("Ponovnih pokretanja: 2");
}

// Five windows get their outcome from journal lines written here; the sixth has no line, so
// start-up has to find that it was missed, write the line and give notice. A second start must
// then find nothing new.
void RecordingOutcomeTest::outcomesFromTheJournalInEachLanguage()
{
    QFETCH(QByteArray, language);
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, reasons);
    QFETCH(QString, restarts);

    // Six windows of yesterday; the journal holds lines for the first five.
    const QDateTime yesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(18, 0));
    const QString videos = m_env->root() + QStringLiteral("/videos/");
    std::vector<TTaskRecord> tasks;
    // The names serve as file names and as the journal's task names, and their order ties tasks,
    // journal lines and expected texts together by index.
    const char* names[] = { "done", "short", "failed", "stopped", "missed", "missed-now" };
    // Windows start an hour apart and last 1800 s, so they never overlap: the second is 19:00 to
    // 19:30, and the sixth ends at 23:30, still yesterday.
    for (int i = 0; i < 6; ++i)
        tasks.push_back(TestTaskLasting((videos + names[i]).toStdString(), yesterday.addSecs(i * 3600), 1800, 2));
    struct Line {
        const char* outcome;
        const char* reason;
        int restarts;
    };
    // The reasons are in English whatever the interface language, so the Slovenian and Croatian
    // rows prove that they are translated on display.
    const Line lines[] = { { "done", "", 0 }, { "short", "the stream stopped before the end", 2 },
        { "failed", "the folder /nowhere does not exist", 0 }, { "stopped", "stopped by the user", 0 },
        { "missed", "Velnaro was not running", 0 } };
    // The folder must exist before the first line is appended, since no form has run yet to create
    // it.
    QDir().mkpath(m_env->dataFolder());
    for (int i = 0; i < 5; ++i) {
        JournalEntry e;
        e.task = names[i];
        e.file = (videos + names[i] + ".ts").toStdString();
        e.files = { e.file };
        e.scheduledStart = yesterday.addSecs(i * 3600);
        e.scheduledEnd = yesterday.addSecs(i * 3600 + 1800);
        e.started = e.scheduledStart;
        e.ended = e.scheduledEnd;
        e.bytes = 1234567;
        // Only the short recording has restarts, so it alone covers 1500 s of its 1800 s, which
        // the tooltip check below expects as "25:00".
        e.coveredSeconds = lines[i].restarts ? 1500 : 1800;
        e.restarts = lines[i].restarts;
        e.outcome = lines[i].outcome;
        e.reason = lines[i].reason;
        QVERIFY(AppendJournalEntryTo(m_env->dataFolder().toStdString() + "recordings.jsonl", e));
    }

    TForm1* form = createForm(language, tasks);
    for (int row = 1; row <= 6; ++row) {
        QCOMPARE(form->GridCell(4, row), statuses[row - 1]);
        // The reason has to open the tooltip; the checks after the loop accept restarts, covered
        // time and file path at any place in it.
        QVERIFY2(tooltip(row).startsWith(reasons[row - 1]), qPrintable(tooltip(row)));
    }
    QVERIFY2(tooltip(2).contains(restarts), qPrintable(tooltip(2)));
    QVERIFY2(tooltip(2).contains(QStringLiteral("25:00")), qPrintable(tooltip(2))); // covered of 30:00
    QVERIFY2(tooltip(2).contains(videos + "short.ts"), qPrintable(tooltip(2)));
    // The window missed while Velnaro was not running: one line, one notice.
    std::vector<JournalEntry> journal = ReadJournal();
    // Five lines written above plus one that start-up added, which is the last because lines are
    // appended.
    QCOMPARE(journal.size(), size_t(6));
    QCOMPARE(journal.back().task, std::string("missed-now"));
    QCOMPARE(journal.back().outcome, std::string("missed"));
    QCOMPARE(journal.back().reason, std::string("Velnaro was not running"));
    // A window that never began has no start time, unlike the entries prepared above.
    QVERIFY(!journal.back().started);
    // The five outcomes already in the journal raise no notice, not even the failed and the missed
    // one.
    QCOMPARE(m_notices.size(), size_t(1));
    QVERIFY2(m_notices[0].message.contains(QStringLiteral("missed-now")), qPrintable(m_notices[0].message));
    // The picture has one name for all data rows, so a single language saves it.
    if (language == "ENU")
        SaveScreenshot(form, QStringLiteral("main_window_outcomes"));

    // Started again: the same outcomes, and no second line for that window.
    m_notices.clear();
    // Now the journal has a line for the sixth window too, so its status comes from there, the
    // count stays at six and no notice follows.
    form = createForm(language, tasks);
    QCOMPARE(form->GridCell(4, 6), statuses[5]);
    QCOMPARE(ReadJournal().size(), size_t(6));
    QVERIFY(m_notices.empty());
}

void RecordingOutcomeTest::failedRecordingRaisesANotification()
{
    // A folder that does not exist: the recording fails at once, with why.
    const std::string file = (m_env->root() + QStringLiteral("/gone/news")).toStdString();
    TForm1* form = createForm("ENU", { TestTaskLasting(file, QDateTime::currentDateTime().addSecs(3600), 60, 2) });
    form->SetGridRow(1);
    QTest::mouseClick(form->ui->Button2, Qt::LeftButton);
    QTRY_COMPARE(form->GridCell(4, 1), QStringLiteral("Failed"));
    QCOMPARE(form->ui->Button2->text(), QStringLiteral("Record"));
    QVERIFY(!Recording);
    // The full path is part of the expected reason, and the same text must stand in both the
    // tooltip and the notice.
    const QString reason = QStringLiteral("the folder %1/gone does not exist").arg(m_env->root());
    QVERIFY2(tooltip(1).startsWith(reason), qPrintable(tooltip(1)));
    QCOMPARE(m_notices.size(), size_t(1));
    QCOMPARE(m_notices[0].title, QStringLiteral("Velnaro"));
    QVERIFY2(m_notices[0].message.contains(QStringLiteral("news")), qPrintable(m_notices[0].message));
    QVERIFY2(m_notices[0].message.contains(reason), qPrintable(m_notices[0].message));
    const std::vector<JournalEntry> journal = ReadJournal();
    QCOMPARE(journal.size(), size_t(1));
    QCOMPARE(journal[0].outcome, std::string("failed"));
    QVERIFY(!journal[0].scheduledStart); // by hand
    SaveScreenshot(form, QStringLiteral("main_window_failed_recording"));
}

void RecordingOutcomeTest::tooltipWhileRecordingAndAfterStop()
{
    // The player inherits the environment of this process, so the variables have to be set before
    // Record is clicked.
    qputenv("VELNARO_FAKE_PLAYER_LOG", (m_env->root() + QStringLiteral("/player.log")).toUtf8());
    qputenv("VELNARO_FAKE_PLAYER_WRITE", "1");
    // A process-wide switch, turned back on at the end for the tests that follow.
    SetMediaProbeEnabledForTests(false);
    const QString videos = m_env->root() + QStringLiteral("/videos");
    QDir().mkpath(videos);
    TForm1* form = createForm("SLV",
        { TestTaskLasting((videos + "/film").toStdString(), QDateTime::currentDateTime().addSecs(3600), 60, 2) });
    form->SetGridRow(1);
    QTest::mouseClick(form->ui->Button2, Qt::LeftButton); // Record
    QCOMPARE(form->GridCell(4, 1), QStringLiteral("Rec"));
    QVERIFY2(tooltip(1).startsWith(QStringLiteral("Snema od ")), qPrintable(tooltip(1)));
    QVERIFY2(tooltip(1).contains(videos + "/film.ts"), qPrintable(tooltip(1)));
    // Lets the recording run for a moment, so that Stop meets a player at work and not one still
    // starting.
    QTest::qWait(600);
    QTest::mouseClick(form->ui->Button2, Qt::LeftButton); // Stop
    QTRY_COMPARE(form->GridCell(4, 1), QStringLiteral("Done"));
    QVERIFY2(tooltip(1).startsWith(QStringLiteral("ustavil uporabnik")), qPrintable(tooltip(1)));
    QVERIFY2(tooltip(1).contains(QStringLiteral("do ustavitve")), qPrintable(tooltip(1))); // by hand: no window
    QVERIFY(m_notices.empty()); // stopped: nothing to tell
    qunsetenv("VELNARO_FAKE_PLAYER_WRITE");
    SetMediaProbeEnabledForTests(true);
}

// Regression test: after a switch from Slovenian to Croatian the list kept "Neuspelo" and the Slovenian
// tooltips, and the editor "Dodaj snemanje", until a restart.
void RecordingOutcomeTest::languageSwitchSaysEverythingAgain()
{
    // Tasks on three different days keep the cases apart: "first" runs 20:00 to 21:00 and "second"
    // 20:30 to 21:30 tomorrow, sharing half an hour, while "news" is a day later and touches
    // neither.
    const QDateTime yesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(18, 0));
    const QDateTime tomorrow = QDateTime(QDate::currentDate().addDays(1), QTime(20, 0));
    const QString videos = m_env->root() + QStringLiteral("/videos/");
    // A failed window of yesterday (from the journal), one that fails now by hand, and two of tomorrow
    // that overlap (a mark with its tooltip).
    std::vector<TTaskRecord> tasks = { TestTaskLasting((videos + "failed").toStdString(), yesterday, 1800, 2),
        TestTaskLasting((m_env->root() + "/gone/news").toStdString(), tomorrow.addDays(1), 60, 2),
        TestTaskLasting((videos + "first").toStdString(), tomorrow, 3600, 2),
        TestTaskLasting((videos + "second").toStdString(), tomorrow.addSecs(1800), 3600, 2) };
    JournalEntry e;
    e.task = "failed";
    e.file = (videos + "failed.ts").toStdString();
    e.files = { e.file };
    e.scheduledStart = yesterday;
    e.scheduledEnd = yesterday.addSecs(1800);
    e.started = e.scheduledStart;
    e.ended = e.scheduledEnd;
    e.outcome = "failed";
    // Stored in English; the Slovenian and Croatian wordings of this same reason are checked
    // below.
    e.reason = "no data came from the channel";
    QDir().mkpath(m_env->dataFolder());
    QVERIFY(AppendJournalEntryTo(m_env->dataFolder().toStdString() + "recordings.jsonl", e));

    TForm1* form = createForm("SLV", tasks);
    // Row 2 is "news", whose folder does not exist. Its outcome arises in this session while row 1
    // has one from the journal, so the language switch is tried on both sources.
    form->SetGridRow(2);
    QTest::mouseClick(form->ui->Button2, Qt::LeftButton);
    QTRY_COMPARE(form->GridCell(4, 2), QStringLiteral("Neuspelo"));
    QCOMPARE(form->GridCell(4, 1), QStringLiteral("Neuspelo"));
    QVERIFY2(tooltip(1).startsWith(QStringLiteral("s kanala ni prišel noben podatek")), qPrintable(tooltip(1)));
    // Item (2, 0) is row 3, "first", one of the two that overlap. The marks are filled in after
    // start-up, so the tooltip is waited for.
    QTRY_VERIFY(!form->ui->StringGrid1->item(2, 0)->toolTip().isEmpty());
    // Kept so that the check after the switch can tell a rewritten mark from one left as it was.
    const QString markSlovenian = form->ui->StringGrid1->item(2, 0)->toolTip();
    QSystemTrayIcon* tray = form->findChild<QSystemTrayIcon*>();
    QVERIFY(tray);
    QTRY_VERIFY(tray->toolTip().contains(QStringLiteral("Naslednje")));
    // Creates the editor before the switch, so that a dialog already in existence has to change
    // its title and not merely a new one.
    TaskEditor().PrepareForAdding();
    QCOMPARE(Form2->windowTitle(), QStringLiteral("Dodaj snemanje"));

    // The user picks Croatian in the settings and presses OK.
    WhenModalShown([](QWidget*) {
        // Index 2 is Croatian and index 0, used further down, is English.
        Form3->ui->ComboBox1->setCurrentIndex(2);
        Form3->ui->Button3->click();
    });
    // The settings box is modal: this click returns only after the box is closed, so the callback
    // that closes it had to be registered beforehand.
    QTest::mouseClick(form->ui->Button3, Qt::LeftButton);
    QCOMPARE(std::string(GUILng), std::string("HRV"));

    // Row 1 came from the journal and row 2 from this session; both must have new labels as well
    // as a new status.
    for (int row : { 1, 2 }) {
        QCOMPARE(form->GridCell(4, row), QStringLiteral("Neuspjelo"));
        QVERIFY2(tooltip(row).contains(QStringLiteral("Pokriveno: ")), qPrintable(tooltip(row)));
        QVERIFY2(tooltip(row).contains(QStringLiteral("Bajtova: ")), qPrintable(tooltip(row)));
    }
    QVERIFY2(tooltip(1).startsWith(QStringLiteral("s kanala nisu stigli nikakvi podaci")), qPrintable(tooltip(1)));
    QVERIFY2(
        tooltip(2).startsWith(QStringLiteral("mapa %1/gone ne postoji").arg(m_env->root())), qPrintable(tooltip(2)));
    // Marks are renewed later than the status cells, so this waits for a change before looking for
    // the Croatian word.
    QTRY_VERIFY(form->ui->StringGrid1->item(2, 0)->toolTip() != markSlovenian);
    QVERIFY2(form->ui->StringGrid1->item(2, 0)->toolTip().contains(QStringLiteral("redak")),
        qPrintable(form->ui->StringGrid1->item(2, 0)->toolTip()));
    QTRY_VERIFY2(tray->toolTip().contains(QStringLiteral("Sljedeće")), qPrintable(tray->toolTip()));
    QCOMPARE(Form2->windowTitle(), QStringLiteral("Dodaj snimanje"));

    // Sorted, the outcomes move with their rows and still follow the language.
    form->SortTasksByColumn(0);
    // "failed" sorts before "first", "news" and "second", so ascending order puts it in row 1.
    // Otherwise row 2 is taken, and the next check fails the test if the task is not there.
    const int failedRow = form->GridCell(0, 1) == QLatin1String("failed") ? 1 : 2;
    QCOMPARE(form->GridCell(0, failedRow), QStringLiteral("failed"));
    WhenModalShown([](QWidget*) {
        Form3->ui->ComboBox1->setCurrentIndex(0);
        Form3->ui->Button3->click();
    });
    QTest::mouseClick(form->ui->Button3, Qt::LeftButton);
    // The outcome must be found under the row's new place; had it stayed with the old row number,
    // another task could show it after the sort.
    QCOMPARE(form->GridCell(4, failedRow), QStringLiteral("Failed"));
    QVERIFY2(
        tooltip(failedRow).startsWith(QStringLiteral("no data came from the channel")), qPrintable(tooltip(failedRow)));
    QCOMPARE(Form2->windowTitle(), QStringLiteral("Add Task"));
}

QTEST_MAIN(RecordingOutcomeTest)
#include "tst_recording_outcome.moc"
