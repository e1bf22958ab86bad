// The main window with two recordings at once (MaxRecordings=2) on the fake
// player: Record/Stop and View act on the selected row, each recording row
// reads "Rec" with its own tooltip, and closing asks every recorder to finish.
#include "gui/GuiTestSupport.h"
#include "gui/RecordingFixture.h"
#include "gui/TestFiles.h"
#include "mock/TestTasks.h"

#include "components/AppRun.h"
#include "core/ChannelList.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "sched/OutcomeJudge.h"
#include "sched/RunningRecordings.h"
#include "sched/SchedulerState.h"
#include "ui/Unit1.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

const QString fakePlayer = QStringLiteral(VELNARO_BINARY_DIR "/fake-player");

// Lines of the fake player's log that begin with word.
int countLines(const QString& log, const QByteArray& word)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    while (!file.atEnd())
        n += file.readLine().startsWith(word + ' ');
    return n;
}

QString statusTip(TForm1* form, int row)
{
    const QTableWidgetItem* item = form->ui->StringGrid1->item(row - 1, 4);
    return item ? item->toolTip() : QString();
}

} // namespace

class RecordingRowsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordStopAndViewActOnTheSelectedRow();
    void closingAsksEveryRecorderToFinish();
    void oneAtATimeKeepsTheButtonsAsTheyWere();

private:
    TForm1* createForm(int maxRecordings);
    QString log() const { return m_env->root() + QStringLiteral("/player.log"); }
    QString videos() const { return m_env->root() + QStringLiteral("/videos/"); }

    std::unique_ptr<GuiTestEnvironment> m_env;
    std::unique_ptr<TForm1> m_form;
};

void RecordingRowsTest::init()
{
    m_env = std::make_unique<GuiTestEnvironment>();
    PrepareRecordingTest(*m_env, log());
}

void RecordingRowsTest::cleanup()
{
    EndRecordingTest(m_form, m_env);
}

// Three channels on three unicast ports; rows 1 and 2 on the first two, row 3
// on the third, row 4 on a second entry for the first channel's address.
TForm1* RecordingRowsTest::createForm(int maxRecordings)
{
    WriteTextFile(m_env->root() + QStringLiteral("/list.m3u"),
        "#EXTM3U\n#EXTINF:-1,One\nudp://@127.0.0.1:5401\n#EXTINF:-1,Two\nudp://@127.0.0.1:5402\n"
        "#EXTINF:-1,Three\nudp://@127.0.0.1:5403\n#EXTINF:-1,One again\nudp://@127.0.0.1:5401\n");
    WriteTextFile(m_env->root() + QStringLiteral("/config/Velnaro/Velnaro.conf"),
        "[General]\nVLCLocation=" + fakePlayer.toUtf8() + "\nChannelFile=" + m_env->root().toUtf8()
            + "/list.m3u\nDisplayRec=0\nSuspendMode=0\nMaxRecordings=" + QByteArray::number(maxRecordings) + "\n");
    const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
    std::vector<TTaskRecord> tasks;
    const char* names[] = { "one", "two", "three", "again" };
    for (int i = 0; i < 4; ++i)
        tasks.push_back(TestTaskLasting((videos() + names[i]).toStdString(), later.addSecs(i * 60), 60, 2, i + 1));
    SaveTasksToFile(tasks);
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    m_form->OverrideTrayAvailable(false);
    m_form->FormCreate({});
    return m_form.get();
}

void RecordingRowsTest::recordStopAndViewActOnTheSelectedRow()
{
    TForm1* form = createForm(2);
    QPushButton* record = form->ui->Button2;
    form->SetGridRow(1);
    QTest::mouseClick(record, Qt::LeftButton);
    QCOMPARE(form->GridCell(4, 1), QStringLiteral("Rec"));
    QCOMPARE(record->text(), QStringLiteral("Stop"));
    // Another row: its own caption, and Record starts it beside the first.
    form->SetGridRow(2);
    QCOMPARE(record->text(), QStringLiteral("Record"));
    QTest::mouseClick(record, Qt::LeftButton);
    QCOMPARE(form->GridCell(4, 2), QStringLiteral("Rec"));
    QCOMPARE(record->text(), QStringLiteral("Stop"));
    QTRY_COMPARE(countLines(log(), "started"), 2);
    QCOMPARE(RunningRecordings().size(), 2u);
    // Each recording row has a tooltip of its own.
    QVERIFY2(statusTip(form, 1).contains(QStringLiteral("one.ts")), qPrintable(statusTip(form, 1)));
    QVERIFY2(statusTip(form, 2).contains(QStringLiteral("two.ts")), qPrintable(statusTip(form, 2)));
    QVERIFY(!statusTip(form, 1).contains(QStringLiteral("two.ts")));
    form->SetGridRow(1);
    QCOMPARE(record->text(), QStringLiteral("Stop"));

    // View: not on a recording's unicast address (row 1 itself, row 4 on the
    // same address); on another channel it starts.
    QTest::mouseClick(form->ui->Button1, Qt::LeftButton);
    form->SetGridRow(4);
    QTest::mouseClick(form->ui->Button1, Qt::LeftButton);
    QVERIFY(!Viewing);
    form->SetGridRow(3);
    QTest::mouseClick(form->ui->Button1, Qt::LeftButton);
    QVERIFY(Viewing);
    QTRY_COMPARE(countLines(log(), "started"), 3);
    QVERIFY(form->AppRunner2->Running());

    // Stop on row 1 stops that recording only.
    form->SetGridRow(1);
    QTest::mouseClick(record, Qt::LeftButton);
    QTRY_COMPARE(form->GridCell(4, 1), QStringLiteral("Done"));
    QCOMPARE(record->text(), QStringLiteral("Record"));
    QCOMPARE(form->GridCell(4, 2), QStringLiteral("Rec"));
    QCOMPARE(RunningRecordings().size(), 1u);
    QVERIFY(Recording);
    QVERIFY(form->AppRunner2->Running()); // the view goes on
    form->SetGridRow(2);
    QCOMPARE(record->text(), QStringLiteral("Stop"));
    QTest::mouseClick(record, Qt::LeftButton);
    QTRY_COMPARE(form->GridCell(4, 2), QStringLiteral("Done"));
    QVERIFY(!Recording);
    QCOMPARE(record->text(), QStringLiteral("Record"));
    SaveScreenshot(form, QStringLiteral("main_window_two_recordings_done"));
}

void RecordingRowsTest::closingAsksEveryRecorderToFinish()
{
    TForm1* form = createForm(2);
    form->SetGridRow(1);
    QTest::mouseClick(form->ui->Button2, Qt::LeftButton);
    form->SetGridRow(3);
    QTest::mouseClick(form->ui->Button2, Qt::LeftButton);
    QTRY_COMPARE(countLines(log(), "started"), 2);
    form->close();
    QTRY_COMPARE(countLines(log(), "exit"), 2);
    QCOMPARE(countLines(log(), "term"), 2);
    QTest::qWait(100);
    // "Done" is never written at close.
    QCOMPARE(form->GridCell(4, 1), QStringLiteral("Rec"));
    QCOMPARE(form->GridCell(4, 3), QStringLiteral("Rec"));
}

void RecordingRowsTest::oneAtATimeKeepsTheButtonsAsTheyWere()
{
    TForm1* form = createForm(1);
    QPushButton* record = form->ui->Button2;
    form->SetGridRow(1);
    QTest::mouseClick(record, Qt::LeftButton);
    QTRY_COMPARE(countLines(log(), "started"), 1);
    // The button reads "Stop" whatever row is selected, and stops the recording.
    form->SetGridRow(3);
    QCOMPARE(record->text(), QStringLiteral("Stop"));
    QTest::mouseClick(record, Qt::LeftButton);
    QTRY_COMPARE(form->GridCell(4, 1), QStringLiteral("Done"));
    QCOMPARE(record->text(), QStringLiteral("Record"));
    QVERIFY(form->GridCell(4, 3).isEmpty());
    QCOMPARE(countLines(log(), "started"), 1);
}

QTEST_MAIN(RecordingRowsTest)
#include "tst_recording_rows.moc"
