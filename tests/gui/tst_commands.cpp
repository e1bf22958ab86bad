// The window copy serving the command line: the real main window (offscreen)
// with its control socket, and the real program (build/velnaro) as the
// client. A task added or removed from the command line is in the grid at
// once; a second start brings the minimized window up.
#include "GuiTestSupport.h"
#include "TaskFixtures.h"

#include "app/ControlService.h"
#include "app/Single.h"
#include "app/WindowCommands.h"
#include "core/OleDate.h"
#include "core/TaskFile.h"
#include "sched/Scheduler.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

const QString program = QStringLiteral(VELNARO_BINARY_DIR "/velnaro");

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void addedAndRemovedTasksShowInTheGridAtOnce();
    void noRowMovesWhileTheEditorIsOpen();
    void aSecondStartBringsTheWindowUp();

private:
    // Runs the program while this process keeps serving its events.
    Outcome run(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(m_env.root());
        process.start(program, arguments);
        if (!process.waitForStarted(10000))
            return {};
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
            process.kill();
            process.waitForFinished(5000);
            return {};
        }
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()) };
    }

    GuiTestEnvironment m_env;
    WindowCommandHost m_host;
};

void TestCommands::initTestCase()
{
    QDir().mkpath(m_env.root() + QStringLiteral("/config/Velnaro"));
    QFile list(m_env.root() + QStringLiteral("/list.m3u"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("#EXTM3U\n#EXTINF:0,News One\nudp://@127.0.0.1:1234\n#EXTINF:0,Sport\nudp://@127.0.0.1:1235\n");
    list.close();
    QFile settings(m_env.root() + QStringLiteral("/config/Velnaro/Velnaro.conf"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(
        ("[General]\nVLCLocation=" VELNARO_BINARY_DIR "/fake-player\nChannelFile=" + m_env.root() + "/list.m3u\n")
            .toUtf8());
    settings.close();
    // This process is the running copy: it holds the one-copy lock, so a
    // second start of the program finds it.
    QVERIFY(Single());
    CreateMainWindowAndEditor();
    QVERIFY(StartControlService(m_host, ShowWindowForSecondStart, Form1));
}

void TestCommands::init()
{
    ShowTasks({});
}

void TestCommands::cleanupTestCase()
{
    DestroyMainWindowAndEditor();
}

void TestCommands::addedAndRemovedTasksShowInTheGridAtOnce()
{
    Outcome outcome = run({ "--add", "--channel", "News One", "--start", "2031-03-04 20:15:00", "--duration", "1:30:00",
        "--file", "/video/news.ts" });
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QStringLiteral("1\n"));
    outcome = run({ "--add", "--channel", "Sport", "--start", "2031-03-05 23:30:00", "--duration", "2:00:00", "--file",
        "/video/match.mp4" });
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(TaskCount, 2);
    QCOMPARE(Form1->GridRowCount(), 3);
    const TDateTime start = ToOleDate(QDateTime(QDate(2031, 3, 5), QTime(23, 30)));
    QCOMPARE(Form1->GridCell(0, 1), QStringLiteral("news"));
    QCOMPARE(Form1->GridCell(0, 2), QStringLiteral("match"));
    QCOMPARE(Form1->GridCell(1, 2), FormatShortDate(start));
    QCOMPARE(Form1->GridCell(2, 2), FormatLongTime(start));
    QCOMPARE(Form1->GridCell(3, 2), FormatLongTime(start + 2.0 / 24));
    SaveScreenshot(Form1, QStringLiteral("commands-added"));

    Form1->SetGridCell(4, 2, QStringLiteral("Done"));
    outcome = run({ "--remove", "1" });
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(TaskCount, 1);
    QCOMPARE(Form1->GridRowCount(), 2);
    QCOMPARE(Form1->GridCell(0, 1), QStringLiteral("match"));
    // The status moves up with its task, as after Delete.
    QCOMPARE(Form1->GridCell(4, 1), QStringLiteral("Done"));
    outcome = run({ "--list" });
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY2(outcome.out.startsWith(QStringLiteral("1\t")) && outcome.out.endsWith(QStringLiteral("\tDone\n")),
        qPrintable(outcome.out));

    // A bad argument changes neither the table nor the grid.
    outcome = run({ "--remove", "2" });
    QCOMPARE(outcome.exitCode, 2);
    QCOMPARE(Form1->GridCell(0, 1), QStringLiteral("match"));
    QCOMPARE(TaskCount, 1);
}

void TestCommands::noRowMovesWhileTheEditorIsOpen()
{
    QCOMPARE(run({ "--add", "--channel", "1", "--start", "2031-03-04 20:15", "--duration", "1:00", "--file", "a.ts" })
                 .exitCode,
        0);
    QVERIFY(Form2->PrepareForEditing(1));
    Form2->show();
    const Outcome outcome = run({ "--remove", "1" });
    Form2->hide();
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.err.contains(QStringLiteral("editor")), qPrintable(outcome.err));
    QCOMPARE(TaskCount, 1);
    QCOMPARE(Form1->GridCell(0, 1), QStringLiteral("a"));
    QCOMPARE(run({ "--remove", "1" }).exitCode, 0);
    QCOMPARE(TaskCount, 0);
}

void TestCommands::aSecondStartBringsTheWindowUp()
{
    Form1->showMinimized();
    QTRY_VERIFY(Form1->isMinimized());
    // The log-on entry ("/MIN") leaves the running copy as it is.
    QCOMPARE(run({ "/MIN" }).exitCode, 0);
    QVERIFY(Form1->isMinimized());
    QCOMPARE(run({}).exitCode, 0);
    QTRY_VERIFY(Form1->isVisible() && !Form1->isMinimized());
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
