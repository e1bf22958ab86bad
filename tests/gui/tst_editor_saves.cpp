// The task editor's OK as the user meets it: a save that fails on a full
// disk keeps the editor open with its values and lists nothing the file does
// not hold; a file name with a line break is refused; a known extension typed
// into the name chooses the file type.
#include "gui/GuiTestSupport.h"
#include "gui/TaskFixtures.h"
#include "gui/UserInput.h"
#include "mock/MockClock.h"
#include "mock/SmallTmpfs.h"

#include "components/ExtComDlg.h"
#include "core/ChannelList.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "sched/SchedulerState.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include "ui_Unit1.h"
#include "ui_Unit2.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

const QDate testDay(2031, 5, 20);

struct OkResult {
    QString errorText; // the error box's text, empty when none came up
    bool editorStillOpen = false;
    QString nameInEditor;
};

// Opens the editor for adding, types the name, picks the first channel and
// presses OK; the error box that may come up is read and closed.
OkResult addWithName(const QString& name)
{
    OkResult result;
    WhenModalShown([&](QWidget* modal) {
        if (modal != Form2)
            return;
        Form2->ui->Edit1->setText(name);
        PickFromList(Form2->ui->ComboBox1, 1);
        WhenModalShown([&](QWidget* box) {
            if (auto* error = qobject_cast<QMessageBox*>(box)) {
                result.errorText = error->text();
                error->accept();
            }
        });
        QTest::mouseClick(Form2->ui->Button2, Qt::LeftButton);
        result.editorStillOpen = Form2->isVisible();
        result.nameInEditor = Form2->ui->Edit1->text();
        if (Form2->isVisible())
            Form2->reject();
    });
    Form1->AddClick();
    return result;
}

} // namespace

class TestEditorSaves : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CreateMainWindowAndEditor();
        ChannelCount = 1;
        ChannelTable[1] = { "Alpha TV", "udp://@239.0.0.1:1234" };
    }
    void init()
    {
        m_clock = std::make_unique<MockClock>(QDateTime(testDay, QTime(20, 0)));
        Recording = false;
        NextTask = 0;
        ShowTasks({});
        SaveTaskFile();
    }
    void cleanup()
    {
        CancelWake();
        m_clock.reset();
    }
    void cleanupTestCase() { DestroyMainWindowAndEditor(); }

    // Regression test: Add on a full disk showed the error, but the task
    // stayed in the grid and in the table the running copy lists, and a kill
    // then lost a task the user had seen listed. The editor now stays open
    // with its values, and the list shows what the file holds.
    void aFailedSaveKeepsTheEditorOpenAndListsNothingNew()
    {
        const QString kept = m_env.root() + QStringLiteral("/kept.ts");
        ShowTasks({ TestTaskLasting(kept.toStdString(), QDateTime(testDay.addDays(1), QTime(20, 0)), 3600) });
        SaveTaskFile();
        const std::string folder = QDir::cleanPath(m_env.dataFolder()).toStdString();
        SmallTmpfs disk(folder, 64 * 1024);
        if (!disk.available())
            QSKIP(disk.reason().c_str());
        SaveTaskFile(); // the list on the small disk
        disk.fillLeaving(0);

        const QString name = m_env.root() + QStringLiteral("/new.ts");
        const int rows = Form1->ui->StringGrid1->rowCount();
        const OkResult full = addWithName(name);
        QVERIFY2(full.errorText.contains(QStringLiteral("No space left on device")), qPrintable(full.errorText));
        QVERIFY(full.editorStillOpen);
        QCOMPARE(full.nameInEditor, name);
        QCOMPARE(TaskCount, 1);
        QCOMPARE(Form1->ui->StringGrid1->rowCount(), rows);
        QCOMPARE(TaskNamesOnDisk(), QStringList({ kept }));

        // With room again, the same OK saves and lists the task.
        QVERIFY(QFile::remove(QString::fromStdString(folder + "/.filler-0")));
        const OkResult roomy = addWithName(name);
        QCOMPARE(roomy.errorText, QString());
        QVERIFY(!roomy.editorStillOpen);
        QCOMPARE(TaskCount, 2);
        QCOMPARE(Form1->ui->StringGrid1->rowCount(), rows + 1);
        QCOMPARE(TaskNamesOnDisk(), QStringList({ kept, name }));
    }

    // Regression test: a name with a line break was taken, and wrote extra
    // lines into the list that joins a recording's parts.
    void aNameWithALineBreakIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("LF") << QStringLiteral("/video/a\nb.ts");
        QTest::newRow("CR") << QStringLiteral("/video/a\rb.ts");
        QTest::newRow("CR LF at the end") << QStringLiteral("/video/ab.ts\r\n");
    }
    void aNameWithALineBreakIsRefused()
    {
        QFETCH(QString, name);
        const OkResult result = addWithName(name);
        QCOMPARE(result.errorText, QStringLiteral("A file name cannot hold a line break."));
        QVERIFY(result.editorStillOpen);
        QCOMPARE(TaskCount, 0);
        QCOMPARE(TaskNamesOnDisk(), QStringList());
    }

    // Regression test: "x.mp4" typed into the name with the dialog's type
    // MPEG-PS recorded MPEG-PS data into x.mp4. A known extension typed into
    // the name chooses the type, in both modes; a raw dump keeps its type,
    // and an extension the type already has (.mpg of MPEG-1) changes nothing.
    void aTypedExtensionChoosesTheFileType_data()
    {
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<int>("dialogType"); // the save dialog's index in that mode's list
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("stored");
        QTest::newRow("simple, mp4 over MPEG-PS") << false << 1 << QStringLiteral("x.mp4") << 5;
        QTest::newRow("simple, ts over MPEG-PS") << false << 1 << QStringLiteral("x.TS") << 2;
        QTest::newRow("simple, mp3 over MPEG-TS") << false << 2 << QStringLiteral("song.mp3") << 10;
        QTest::newRow("simple, no extension") << false << 2 << QStringLiteral("news") << 2;
        QTest::newRow("simple, unknown extension") << false << 2 << QStringLiteral("news.2031") << 2;
        QTest::newRow("advanced, avi over MPEG-TS") << true << 2 << QStringLiteral("x.avi") << 6;
        QTest::newRow("advanced, mpg of MPEG-1") << true << 4 << QStringLiteral("x.mpg") << 4;
        QTest::newRow("advanced, raw named .ts") << true << 12 << QStringLiteral("x.ts") << 12;
    }
    void aTypedExtensionChoosesTheFileType()
    {
        QFETCH(bool, advanced);
        QFETCH(int, dialogType);
        QFETCH(QString, name);
        QFETCH(int, stored);
        AdvancedMode = advanced;
        Form2->ApplyModeSwitch();
        Form2->PrepareForAdding();
        Form2->ESaveDialog1->FilterIndex = dialogType;
        const OkResult result = addWithName(m_env.root() + QLatin1Char('/') + name);
        const int32_t next = Form2->FileTypeForName("next");
        AdvancedMode = false;
        Form2->ApplyModeSwitch();
        QCOMPARE(result.errorText, QString());
        QCOMPARE(TaskCount, 1);
        QCOMPARE(TaskTable[1].FileType, stored);
        // The type stays the editor's choice for the next task, as one picked in the dialog.
        QCOMPARE(next, stored);
    }

private:
    GuiTestEnvironment m_env;
    std::unique_ptr<MockClock> m_clock;
};

QTEST_MAIN(TestEditorSaves)
#include "tst_editor_saves.moc"
