// The main window's recording handlers on the fake player: Record and Stop by
// hand, a timed recording, a player that cannot start, View, and closing
// during a recording. Captions and the status column as the user sees them.
#include "gui/GuiTestSupport.h"
#include "gui/RecordingFixture.h"
#include "gui/TestFiles.h"
#include "mock/TestTasks.h"

#include "components/AppRun.h"
#include "core/ChannelList.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "sched/OutcomeJudge.h"
#include "sched/SchedulerState.h"
#include "ui/Unit1.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// Drives a form by real mouse clicks and checks the result in three places: the grid's status
// cell, the scheduler's global state and the log that the fake player writes. A test first calls
// createForm, which puts the channel list, settings and tasks on disk and then starts the form
// from them. The player is a process of its own, so its log lines and the end of a recording
// arrive later than the click; those checks poll, while what the click itself must settle is
// compared at once. The global Form1 and the scheduler's state outlive a test, so init and cleanup
// frame each one.
const QString fakePlayer = QStringLiteral(VELNARO_BINARY_DIR "/fake-player");

// A transport-stream task on the first channel.
TTaskRecord task(const std::string& name, const QDateTime& start, int seconds)
{
    return TestTaskLasting(name, start, seconds, 2);
}

// Lines of the fake player's log that begin with word.
int countLines(const QString& log, const QByteArray& word)
{
    QFile file(log);
    // A log that cannot be opened counts as 0 lines, so a polling check can begin before the
    // player has created it.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    // The added space makes word match as a whole: "started 12" counts for "started", a line
    // beginning "startedx" does not.
    while (!file.atEnd())
        n += file.readLine().startsWith(word + ' ');
    return n;
}

} // namespace

class RecordingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordAndStopByHand();
    void timedRecordingShowsRecThenDone();
    void playerThatCannotStartIsMarkedAndTold();
    void viewStartsALivePlayer();
    void closingDuringARecordingAsksThePlayerToFinish();

private:
    TForm1* createForm(const QByteArray& player, const std::vector<TTaskRecord>& tasks);
    QString log() const { return m_env->root() + QStringLiteral("/player.log"); }

    // Declared before m_form, so that if both are still held at destruction the form goes first,
    // while its folders still exist.
    std::unique_ptr<GuiTestEnvironment> m_env;
    std::unique_ptr<TForm1> m_form;
};

void RecordingTest::init()
{
    m_env = std::make_unique<GuiTestEnvironment>();
    // log() reads the path from m_env, so the environment has to exist before this call.
    PrepareRecordingTest(*m_env, log());
}

void RecordingTest::cleanup()
{
    EndRecordingTest(m_form, m_env);
}

// Files come first and FormCreate last, because the form takes its channels, player and tasks from
// them at start. The returned pointer is borrowed: m_form owns the form.
TForm1* RecordingTest::createForm(const QByteArray& player, const std::vector<TTaskRecord>& tasks)
{
    WriteTextFile(m_env->root() + QStringLiteral("/list.m3u"), "#EXTM3U\n#EXTINF:-1,Test\nudp://@127.0.0.1:1234\n");
    WriteTextFile(m_env->root() + QStringLiteral("/config/Velnaro/Velnaro.conf"),
        "[General]\nVLCLocation=" + player + "\nChannelFile=" + m_env->root().toUtf8()
            + "/list.m3u\nDisplayRec=0\nSuspendMode=0\n");
    SaveTasksToFile(tasks);
    m_form = std::make_unique<TForm1>();
    // Set before FormCreate, so start-up code that goes through the global finds this form.
    Form1 = m_form.get();
    m_form->OverrideTrayAvailable(false);
    m_form->FormCreate({});
    return m_form.get();
}

void RecordingTest::recordAndStopByHand()
{
    const QString videos = m_env->root() + QStringLiteral("/videos/");
    TForm1* form = createForm(fakePlayer.toUtf8(),
        { task((videos + "first").toStdString(), QDateTime::currentDateTime().addSecs(3600), 60),
            task((videos + "second").toStdString(), QDateTime::currentDateTime().addSecs(7200), 60) });
    // The second row is chosen so that a status written to the wrong row shows: row 2 must change
    // and row 1 stay empty.
    form->SetGridRow(2);
    QTest::mouseClick(form->ui->Button2, Qt::LeftButton);
    QCOMPARE(form->GridCell(4, 2), QStringLiteral("Rec"));
    QCOMPARE(form->ui->Button2->text(), QStringLiteral("Stop"));
    QVERIFY(Recording);
    QTRY_COMPARE(countLines(log(), "started"), 1);
    SaveScreenshot(form, QStringLiteral("main_window_recording"));

    QTest::mouseClick(form->ui->Button2, Qt::LeftButton); // Stop
    QTRY_COMPARE(form->GridCell(4, 2), QStringLiteral("Done"));
    QCOMPARE(form->ui->Button2->text(), QStringLiteral("Record"));
    QCOMPARE(countLines(log(), "term"), 1);
    QVERIFY(form->GridCell(4, 1).isEmpty());
    QCOMPARE(NextTask, 1); // armed again
}

void RecordingTest::timedRecordingShowsRecThenDone()
{
    const QString videos = m_env->root() + QStringLiteral("/videos/");
    TForm1* form = createForm(
        fakePlayer.toUtf8(), { task((videos + "timed").toStdString(), QDateTime::currentDateTime().addSecs(1), 1) });
    QCOMPARE(NextTask, 1);
    // The task starts about 1 s from now and lasts 1 s, so "Rec" is visible for roughly a second,
    // and the limits of 3 s and 4 s leave room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(form->GridCell(4, 1), QStringLiteral("Rec"), 3000);
    QCOMPARE(form->ui->Button2->text(), QStringLiteral("Stop"));
    QTRY_COMPARE_WITH_TIMEOUT(form->GridCell(4, 1), QStringLiteral("Done"), 4000);
    QCOMPARE(form->ui->Button2->text(), QStringLiteral("Record"));
    QCOMPARE(countLines(log(), "term"), 1);
}

void RecordingTest::playerThatCannotStartIsMarkedAndTold()
{
    TForm1* form = createForm(
        m_env->root().toUtf8() + "/no-such-vlc", { task("x", QDateTime::currentDateTime().addSecs(3600), 60) });
    form->SetGridRow(1);
    QTest::mouseClick(form->ui->Button2, Qt::LeftButton);
    QCOMPARE(form->GridCell(4, 1), QStringLiteral("Failed"));
    QCOMPARE(form->ui->Button2->text(), QStringLiteral("Record"));
    QVERIFY(!Recording);
    QMessageBox* box = nullptr;
    // The message is not modal, so it is looked for by object name among the top-level widgets
    // instead of as the active modal one.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("SchedulerMessage") && widget->isVisible())
            box = qobject_cast<QMessageBox*>(widget);
    QVERIFY(box);
    QVERIFY(!box->isModal()); // a later recording is not held up
    QVERIFY(box->text().contains(QStringLiteral("no-such-vlc")));
    SaveScreenshot(box, QStringLiteral("recording_failed_message"));
    QCOMPARE(NextTask, 1); // the task stays armed
}

void RecordingTest::viewStartsALivePlayer()
{
    TForm1* form = createForm(fakePlayer.toUtf8(), { task("v", QDateTime::currentDateTime().addSecs(3600), 60) });
    form->SetGridRow(1);
    QTest::mouseClick(form->ui->Button1, Qt::LeftButton);
    QVERIFY(Viewing);
    QTRY_COMPARE(countLines(log(), "started"), 1);
    QTest::mouseClick(form->ui->Button1, Qt::LeftButton); // the old view is ended, a new one starts
    QTRY_COMPARE(countLines(log(), "started"), 2);
    // Ends the second view from outside; Viewing is cleared only once the end of the process is
    // noticed, hence the polling.
    form->AppRunner2->TerminateProcess(0);
    QTRY_VERIFY(!Viewing);
    QCOMPARE(NextTask, 1);
}

void RecordingTest::closingDuringARecordingAsksThePlayerToFinish()
{
    TForm1* form = createForm(fakePlayer.toUtf8(), { task("c", QDateTime::currentDateTime().addSecs(3600), 60) });
    form->SetGridRow(1);
    QTest::mouseClick(form->ui->Button2, Qt::LeftButton);
    // Waits until the player really runs, otherwise the close could come before there is a process
    // to finish.
    QTRY_COMPARE(countLines(log(), "started"), 1);
    form->close();
    QTRY_COMPARE(countLines(log(), "exit"), 1);
    QCOMPARE(countLines(log(), "term"), 1);
    // Gives a late status change 100 ms of event handling to appear before the cell is read;
    // close() leaves the form object alive in m_form.
    QTest::qWait(100);
    QCOMPARE(form->GridCell(4, 1), QStringLiteral("Rec")); // "Done" is never written at close
}

QTEST_MAIN(RecordingTest)
#include "tst_recording.moc"
