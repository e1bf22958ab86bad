// Every change of the task table reaches the task file at once: add, edit,
// delete, delete old and sorting, so that a crash or a kill loses nothing.
#include "gui/GuiTestSupport.h"
#include "gui/TaskFixtures.h"
#include "gui/UserInput.h"
#include "mock/MockClock.h"

#include "core/ChannelList.h"
#include "core/TaskFile.h"
#include "sched/SchedulerState.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include "ui_Unit1.h"
#include "ui_Unit2.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QDate testDay(2031, 5, 20);

// Opens the editor with a main-window button, types a name and presses OK.
void editAndConfirm(void (TForm1::*open)(), const QString& name)
{
    // A box that asks (the task check) would wait for an answer: it is
    // closed, and the checks fail.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            qWarning("closing a box that came up: %s", qPrintable(box->text()));
            box->reject();
        }
    });
    guard.start(5000);
    WhenModalShown([&](QWidget* modal) {
        if (modal != Form2)
            return;
        Form2->ui->Edit1->setText(name);
        PickFromList(Form2->ui->ComboBox1, 1);
        QTest::mouseClick(Form2->ui->Button2, Qt::LeftButton);
        if (Form2->isVisible())
            Form2->reject();
    });
    (Form1->*open)();
}

} // namespace

class TestTaskSaves : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CreateMainWindowAndEditor();
        ChannelCount = 2;
        ChannelTable[1] = { "Alpha TV", "udp://@239.0.0.1:1234" };
        ChannelTable[2] = { "Beta", "udp://@239.0.0.2:1234" };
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

    // Regression test: tasks were saved only at close and before a power
    // action, so a crash after adding three tasks lost all three.
    void addAndEditSaveAtOnce()
    {
        // Files in a folder that exists, so that the task check finds nothing to ask.
        const QString a = m_env.root() + QStringLiteral("/a.ts");
        const QString c = m_env.root() + QStringLiteral("/c.ts");
        editAndConfirm(&TForm1::AddClick, a);
        QCOMPARE(TaskCount, 1);
        QCOMPARE(TaskNamesOnDisk(), QStringList({ a }));

        Form1->SetGridRow(1);
        editAndConfirm(&TForm1::Button4Click, c);
        QCOMPARE(TaskNamesOnDisk(), QStringList({ c }));
    }

    void deleteDeleteOldAndSortSaveAtOnce()
    {
        ShowTasks({ TestTaskLasting("/video/z.ts", QDateTime(testDay, QTime(8, 0)), 600),
            TestTaskLasting("/video/m.ts", QDateTime(testDay.addDays(1), QTime(8, 0)), 600),
            TestTaskLasting("/video/a.ts", QDateTime(testDay.addDays(2), QTime(8, 0)), 600),
            TestTaskLasting("/video/k.ts", QDateTime(testDay.addDays(3), QTime(8, 0)), 600) });

        Form1->SetGridRow(4);
        QTest::mouseClick(Form1->ui->Remove, Qt::LeftButton);
        QCOMPARE(TaskNamesOnDisk(),
            QStringList(
                { QStringLiteral("/video/z.ts"), QStringLiteral("/video/m.ts"), QStringLiteral("/video/a.ts") }));

        // Delete old: the first task started this morning.
        QTest::mouseClick(Form1->ui->Button5, Qt::LeftButton);
        QCOMPARE(TaskNamesOnDisk(), QStringList({ QStringLiteral("/video/m.ts"), QStringLiteral("/video/a.ts") }));

        QHeaderView* header = Form1->ui->StringGrid1->horizontalHeader();
        const int x = header->sectionViewportPosition(0) + header->sectionSize(0) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(TaskNamesOnDisk(), QStringList({ QStringLiteral("/video/a.ts"), QStringLiteral("/video/m.ts") }));
    }

    // A save that fails before a timed power action reaches the window as
    // the error box: the message with a full stop, caption "Velnaro".
    void aSchedulerErrorIsTheErrorBox()
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        WhenModalShown([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                box->accept();
            }
        });
        static_cast<SchedulerView*>(Form1)->ShowError("Cannot write the task file x: No space left on device");
        QCOMPARE(title, QStringLiteral("Velnaro"));
        QCOMPARE(text, QStringLiteral("Cannot write the task file x: No space left on device."));
        QCOMPARE(icon, QMessageBox::Critical);
    }

private:
    GuiTestEnvironment m_env;
    std::unique_ptr<MockClock> m_clock;
};

QTEST_MAIN(TestTaskSaves)
#include "tst_task_saves.moc"
