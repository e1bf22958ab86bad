// The task list's marks follow what records, in the main window with the
// real scheduler on the fake player: two at once, three overlapping tasks on
// three channels. The third is marked "will not be recorded" while the other
// two hold the places; stopped by hand, the second gives its place to the
// third, whose mark goes as it starts, and `velnaro --check` agrees.
#include "gui/GuiTestSupport.h"
#include "gui/RecordingFixture.h"
#include "gui/TestFiles.h"
#include "mock/TestTasks.h"

#include "components/AppRun.h"
#include "core/CommandLine.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "sched/OutcomeJudge.h"
#include "sched/RunningRecordings.h"
#include "sched/SchedulerState.h"
#include "sched/TaskCommands.h"
#include "ui/GuiResources.h"
#include "ui/Unit1.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

const QString fakePlayer = QStringLiteral(VELNARO_BINARY_DIR "/fake-player");
const QString notRecorded = QStringLiteral("will not be recorded");

QTableWidgetItem* cell(TForm1* form, int row, int column)
{
    return form->ui->StringGrid1->item(row - 1, column);
}

QString tip(TForm1* form, int row)
{
    const QTableWidgetItem* item = cell(form, row, 0);
    return item ? item->toolTip() : QString();
}

bool warned(TForm1* form, int row)
{
    const QTableWidgetItem* item = cell(form, row, 0);
    return item && !item->icon().isNull();
}

// The running copy, as the control service serves a command.
class RunningHost : public TaskCommandHost {
public:
    bool SchedulerRuns() const override { return true; }
    std::string TaskStatus(int) const override { return {}; }
    void TaskAppended(int) override { }
    void TaskRemoved(int) override { }
};

QString checkOutput()
{
    RunningHost host;
    return QString::fromStdString(RunTaskCommand(ParseCommandLine({ "--check" }), host).out);
}

} // namespace

class TaskMarksLiveTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void marksFollowAStopByHand();

private:
    QString videos() const { return m_env->root() + QStringLiteral("/videos/"); }

    std::unique_ptr<GuiTestEnvironment> m_env;
    std::unique_ptr<TForm1> m_form;
};

void TaskMarksLiveTest::init()
{
    m_env = std::make_unique<GuiTestEnvironment>();
    PrepareRecordingTest(*m_env, m_env->root() + QStringLiteral("/player.log"));
}

void TaskMarksLiveTest::cleanup()
{
    EndRecordingTest(m_form, m_env);
}

// Regression test: the third kept its "will not be recorded" mark and
// tooltip while it recorded in the place the second left.
void TaskMarksLiveTest::marksFollowAStopByHand()
{
    WriteTextFile(m_env->root() + QStringLiteral("/list.m3u"),
        "#EXTM3U\n#EXTINF:-1,One\nudp://@127.0.0.1:5411\n#EXTINF:-1,Two\nudp://@127.0.0.1:5412\n"
        "#EXTINF:-1,Three\nudp://@127.0.0.1:5413\n");
    WriteTextFile(m_env->root() + QStringLiteral("/config/Velnaro/Velnaro.conf"),
        "[General]\nVLCLocation=" + fakePlayer.toUtf8() + "\nChannelFile=" + m_env->root().toUtf8()
            + "/list.m3u\nDisplayRec=0\nSuspendMode=0\nMaxRecordings=2\n");
    // The third lies within the other two.
    const QDateTime soon = QDateTime::currentDateTime().addMSecs(1500);
    SaveTasksToFile({ TestTaskLasting((videos() + "first").toStdString(), soon, 40, 2, 1),
        TestTaskLasting((videos() + "second").toStdString(), soon, 40, 2, 2),
        TestTaskLasting((videos() + "third").toStdString(), soon.addSecs(2), 20, 2, 3) });
    m_form = std::make_unique<TForm1>();
    TForm1* form = m_form.get();
    Form1 = form;
    form->OverrideTrayAvailable(false);
    form->FormCreate({});

    // Before anything records, and while the first two hold both places.
    QTRY_VERIFY(warned(form, 3));
    QVERIFY2(tip(form, 3).contains(notRecorded), qPrintable(tip(form, 3)));
    QTRY_COMPARE(form->GridCell(4, 1), QStringLiteral("Rec"));
    QTRY_COMPARE(form->GridCell(4, 2), QStringLiteral("Rec"));
    QTest::qWait(2500); // the third's start passes: it cannot start
    QVERIFY(form->GridCell(4, 3).isEmpty());
    QVERIFY(warned(form, 3));
    QVERIFY2(tip(form, 3).contains(notRecorded), qPrintable(tip(form, 3)));
    QVERIFY2(tip(form, 1).contains(QStringLiteral("which will not be recorded")), qPrintable(tip(form, 1)));
    QVERIFY2(checkOutput().contains(QStringLiteral("3: ")), qPrintable(checkOutput()));

    // Stop on the second: the third starts at once in its place, and its mark goes by itself.
    form->SetGridRow(2);
    QTest::mouseClick(form->ui->Button2, Qt::LeftButton);
    QTRY_COMPARE(form->GridCell(4, 3), QStringLiteral("Rec"));
    QTRY_VERIFY(!warned(form, 3));
    QVERIFY2(!tip(form, 3).contains(notRecorded), qPrintable(tip(form, 3)));
    QVERIFY2(!tip(form, 1).contains(notRecorded), qPrintable(tip(form, 1)));
    QVERIFY(!warned(form, 1));
    QCOMPARE(form->GridCell(4, 2), QStringLiteral("Done"));
    QVERIFY(!warned(form, 2));
    // The check of the running copy says what the window shows: no problem left.
    const QString check = checkOutput();
    QVERIFY2(!check.contains(QStringLiteral("3: ")) && !check.contains(notRecorded), qPrintable(check));
    SaveScreenshot(form, QStringLiteral("task_marks_after_stop"));

    for (int row : { 1, 3 }) {
        form->SetGridRow(row);
        QTest::mouseClick(form->ui->Button2, Qt::LeftButton);
    }
    QTRY_VERIFY(!Recording);
}

QTEST_MAIN(TaskMarksLiveTest)
#include "tst_task_marks_live.moc"
