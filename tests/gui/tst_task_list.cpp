// The task list of the main window, offscreen: Delete, Delete old, sorting by a header click, the empty
// list and its blank row, and the scheduler following the rows.
#include "gui/GuiTestSupport.h"
#include "gui/TaskFixtures.h"
#include "mock/MockClock.h"

#include "core/OleDate.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include "ui_Unit1.h"

#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <QCollator>
#include <QRandomGenerator>

#include <array>
#include <cstring>
#include <memory>

namespace {

const QDate testDay(2031, 5, 20);

TTaskRecord makeTask(const QString& name, const QDateTime& start, int minutes = 60)
{
    return TestTaskLasting(name.toStdString(), start, 60LL * minutes);
}

QString taskName(int i)
{
    return QString::fromStdString(TaskTable[static_cast<size_t>(i)].FileName.str());
}

// The names in table order, and the grid's name column; both must tell the same.
QStringList tableNames()
{
    QStringList names;
    for (int i = 1; i <= TaskCount; ++i)
        names << taskName(i);
    return names;
}

// Every grid row shows its table entry (columns 0 to 3 as FillTaskRow writes them).
bool gridInStep()
{
    if (Form1->GridRowCount() != std::max(TaskCount + 1, 2))
        return false;
    for (int i = 1; i <= TaskCount; ++i) {
        const TTaskRecord& task = TaskTable[static_cast<size_t>(i)];
        if (Form1->GridCell(0, i) != QString::fromStdString(task.FileName.str())
            || Form1->GridCell(1, i) != FormatShortDate(task.StartTime)
            || Form1->GridCell(2, i) != FormatLongTime(task.StartTime)
            || Form1->GridCell(3, i) != FormatLongTime(task.EndTime))
            return false;
    }
    return true;
}

QTableWidget* grid()
{
    return Form1->ui->StringGrid1;
}

// Clicks the header of a column in the middle of its cell.
void clickHeader(int column)
{
    QHeaderView* header = grid()->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

// A whole list as the grid and the table hold it: each row's six cell texts
// and its task (told apart by its channel number), the current row and the
// task the scheduler refers to.
struct ListState {
    std::vector<std::array<QString, 6>> cells;
    std::vector<TTaskRecord> tasks;
    int current = -1;
    int nextTask = 0;
};

ListState currentState()
{
    ListState state;
    for (int i = 1; i < Form1->GridRowCount(); ++i) {
        std::array<QString, 6> row;
        for (int c = 0; c < 6; ++c)
            row[static_cast<size_t>(c)] = Form1->GridCell(c, i);
        state.cells.push_back(row);
    }
    for (int i = 1; i <= TaskCount; ++i)
        state.tasks.push_back(TaskTable[static_cast<size_t>(i)]);
    state.current = Form1->GridRow();
    state.nextTask = NextTask;
    return state;
}

QString describe(const ListState& state)
{
    QStringList rows;
    for (size_t i = 0; i < state.cells.size(); ++i)
        rows << QStringLiteral("%1:%2|%3|%4")
                    .arg(i < state.tasks.size() ? state.tasks[i].Channel : -1)
                    .arg(state.cells[i][0], state.cells[i][1], state.cells[i][4]);
    return QStringLiteral("current %1, next %2: ").arg(state.current).arg(state.nextTask) + rows.join(' ');
}

bool sameState(const ListState& a, const ListState& b)
{
    if (a.cells != b.cells || a.tasks.size() != b.tasks.size() || a.current != b.current || a.nextTask != b.nextTask)
        return false;
    for (size_t i = 0; i < a.tasks.size(); ++i)
        if (std::memcmp(&a.tasks[i], &b.tasks[i], sizeof(TTaskRecord)) != 0)
            return false;
    return true;
}

// The exchange sort over the grid rows exactly as the list defines it: each
// pair (i, j > i) compared with the user's collation without regard to case,
// rows and tasks exchanged when row i sorts after row j; the recorded task
// followed through every exchange.
ListState literalSort(ListState state, int column)
{
    QCollator collator { QLocale() };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const int rowCount = static_cast<int>(state.cells.size()) + 1;
    for (int i = 1; i <= rowCount - 2; ++i)
        for (int j = i + 1; j <= rowCount - 1; ++j) {
            auto& a = state.cells[static_cast<size_t>(i - 1)];
            auto& b = state.cells[static_cast<size_t>(j - 1)];
            if (collator.compare(a[static_cast<size_t>(column)], b[static_cast<size_t>(column)]) > 0) {
                std::swap(a, b);
                std::swap(state.tasks[static_cast<size_t>(i - 1)], state.tasks[static_cast<size_t>(j - 1)]);
                if (state.nextTask == i)
                    state.nextTask = j;
                else if (state.nextTask == j)
                    state.nextTask = i;
            }
        }
    return state;
}

// Delete old as repeated single deletions: the rows below move up one by
// one, the current row keeps its number or becomes the last row, and an
// emptied list keeps one blank row and no current row.
ListState literalDeleteOld(ListState state, TDateTime now)
{
    size_t i = 0;
    while (i < state.tasks.size()) {
        if (!(state.tasks[i].StartTime < now)) {
            ++i;
            continue;
        }
        const int row = static_cast<int>(i) + 1;
        state.tasks.erase(state.tasks.begin() + static_cast<long>(i));
        if (state.cells.size() <= 1) {
            state.cells[0] = {};
            state.current = -1;
        } else {
            state.cells.erase(state.cells.begin() + static_cast<long>(i));
            if (state.current > static_cast<int>(state.tasks.size()))
                state.current = static_cast<int>(state.tasks.size());
        }
        if (state.nextTask == row)
            state.nextTask = 0;
        else if (state.nextTask > row)
            --state.nextTask;
    }
    return state;
}

// A random list: names that repeat, differ only in case or in a letter with
// a caron, dates and times over some days, and a few statuses.
std::vector<TTaskRecord> randomTasks(QRandomGenerator& random, int count)
{
    static const char* const names[]
        = { "news", "News", "NEWS", "čaj", "caj", "Čaj", "sport", "šport", "Beta", "alpha", "a", "" };
    std::vector<TTaskRecord> tasks;
    for (int i = 0; i < count; ++i) {
        const QDateTime start(
            testDay.addDays(random.bounded(-3, 12)), QTime(random.bounded(24), random.bounded(2) * 30, 0));
        TTaskRecord task = makeTask(QString::fromUtf8(names[random.bounded(12)]), start, 15 * random.bounded(1, 9));
        task.Channel = i + 1;
        tasks.push_back(task);
    }
    return tasks;
}

void showRandomList(QRandomGenerator& random, int count)
{
    ShowTasks(randomTasks(random, count));
    static const char* const statuses[] = { "", "", "Done", "Rec", "Failed" };
    for (int i = 1; i <= TaskCount; ++i)
        Form1->SetGridCell(4, i, QString::fromLatin1(statuses[random.bounded(5)]));
    const int current = random.bounded(-1, TaskCount + 1);
    if (current >= 1)
        Form1->SetGridRow(current);
    else
        Form1->SetNoSelection();
    NextTask = random.bounded(0, TaskCount + 1);
}

} // namespace

class TestTaskList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void deleteTask_data();
    void deleteTask();
    void deleteWithoutCurrentRow();
    void deleteOld_data();
    void deleteOld();
    void sortByColumn_data();
    void sortByColumn();
    void sortByDateComparesTexts_data();
    void sortByDateComparesTexts();
    void sortUsesTheLocaleCollation();
    void headerClickSorts();
    void clickOnNoColumnSortsNothing_data();
    void clickOnNoColumnSortsNothing();
    void emptyListLosesItsHighlight();
    void schedulerFollowsTheRows();
    void sortGivesTheExchangeSortOrder();
    void deleteOldGivesTheOneByOneResult();

private:
    GuiTestEnvironment m_env;
    std::unique_ptr<MockClock> m_clock;
};

void TestTaskList::initTestCase()
{
    CreateMainWindowAndEditor();
}

void TestTaskList::init()
{
    // In 2031, so that no wake armed by the scheduler comes due during the test.
    m_clock = std::make_unique<MockClock>(QDateTime(testDay, QTime(20, 0)));
    Recording = false;
    NextTask = 0;
    ShowTasks({});
    for (int column = 0; column < 6; ++column)
        Form1->SetGridCell(column, 1, QString());
}

void TestTaskList::cleanup()
{
    Recording = false;
    CancelWake();
    m_clock.reset();
}

void TestTaskList::cleanupTestCase()
{
    DestroyMainWindowAndEditor();
}

void TestTaskList::deleteTask_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<int>("currentAfter");
    QTest::newRow("the only task") << QStringList { "a" } << 1 << QStringList {} << -1;
    QTest::newRow("the middle of three") << QStringList { "a", "b", "c" } << 2 << QStringList { "a", "c" } << 2;
    QTest::newRow("the last of three") << QStringList { "a", "b", "c" } << 3 << QStringList { "a", "b" } << 2;
    QTest::newRow("the first of two") << QStringList { "a", "b" } << 1 << QStringList { "b" } << 1;
}

void TestTaskList::deleteTask()
{
    QFETCH(QStringList, names);
    QFETCH(int, current);
    QFETCH(QStringList, remaining);
    QFETCH(int, currentAfter);

    std::vector<TTaskRecord> tasks;
    for (int i = 0; i < names.size(); ++i)
        tasks.push_back(makeTask(names[i], QDateTime(testDay.addDays(1), QTime(8 + i, 0))));
    ShowTasks(tasks);
    for (int i = 1; i <= TaskCount; ++i)
        Form1->SetGridCell(4, i, QStringLiteral("Done %1").arg(i)); // statuses move with their rows
    Form1->SetGridRow(current);

    QTest::mouseClick(Form1->ui->Remove, Qt::LeftButton);

    QCOMPARE(tableNames(), remaining);
    QVERIFY(gridInStep());
    QCOMPARE(Form1->GridRow(), currentAfter);
    for (int i = 1; i <= TaskCount; ++i) {
        const int before = names.indexOf(taskName(i)) + 1;
        QCOMPARE(Form1->GridCell(4, i), QStringLiteral("Done %1").arg(before));
    }
    if (TaskCount == 0) {
        // One blank row stands for no task, with nothing highlighted.
        QCOMPARE(Form1->GridRowCount(), 2);
        for (int column = 0; column < 6; ++column)
            QCOMPARE(Form1->GridCell(column, 1), QString());
        QVERIFY(grid()->selectedItems().isEmpty());
        // A second Delete on the empty list does nothing.
        QTest::mouseClick(Form1->ui->Remove, Qt::LeftButton);
        QCOMPARE(Form1->GridRowCount(), 2);
        QCOMPARE(TaskCount, 0);
    }
}

void TestTaskList::deleteWithoutCurrentRow()
{
    ShowTasks({ makeTask("a", QDateTime(testDay.addDays(1), QTime(8, 0))),
        makeTask("b", QDateTime(testDay.addDays(1), QTime(9, 0))) });
    Form1->SetNoSelection();
    QTest::mouseClick(Form1->ui->Remove, Qt::LeftButton);
    QCOMPARE(tableNames(), (QStringList { "a", "b" }));
    QVERIFY(gridInStep());
}

void TestTaskList::deleteOld_data()
{
    QTest::addColumn<QList<QDateTime>>("starts");
    QTest::addColumn<QStringList>("remaining");
    const QDateTime now(testDay, QTime(20, 0));
    QTest::newRow("19:59 today goes (though it ends at 21:00), tomorrow 08:00 stays")
        << QList<QDateTime> { now.addSecs(-60), QDateTime(testDay.addDays(1), QTime(8, 0)) }
        << QStringList { "task 2" };
    QTest::newRow("every task in the past")
        << QList<QDateTime> { now.addDays(-3), now.addSecs(-1), now.addMSecs(-1) } << QStringList {};
    QTest::newRow("a task starting this moment stays")
        << QList<QDateTime> { now, now.addSecs(-3600) } << QStringList { "task 1" };
    QTest::newRow("past tasks between future ones")
        << QList<QDateTime> { now.addSecs(60), now.addSecs(-60), now.addSecs(-120), now.addSecs(120), now.addDays(-1) }
        << QStringList { "task 1", "task 4" };
}

void TestTaskList::deleteOld()
{
    QFETCH(QList<QDateTime>, starts);
    QFETCH(QStringList, remaining);
    std::vector<TTaskRecord> tasks;
    for (int i = 0; i < starts.size(); ++i)
        tasks.push_back(makeTask(QStringLiteral("task %1").arg(i + 1), starts[i], 60));
    ShowTasks(tasks);

    QTest::mouseClick(Form1->ui->Button5, Qt::LeftButton);

    QCOMPARE(tableNames(), remaining);
    QVERIFY(gridInStep());
    if (remaining.isEmpty()) {
        QCOMPARE(Form1->GridRowCount(), 2);
        QCOMPARE(Form1->GridRow(), -1);
    }
}

void TestTaskList::sortByColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QStringList>("sortedNames");
    QTest::newRow("by name, without regard to case")
        << 0 << QStringList { "gamma", "alpha", "Beta" } << QStringList { "", "", "" }
        << QStringList { "alpha", "Beta", "gamma" };
    QTest::newRow("by name, equal but for case keep their order")
        << 0 << QStringList { "b", "ALPHA", "alpha", "Alpha" } << QStringList { "", "", "", "" }
        << QStringList { "ALPHA", "alpha", "Alpha", "b" };
    QTest::newRow("by status: empty, then Done, then Rec")
        << 4 << QStringList { "r", "e1", "d", "e2" } << QStringList { "Rec", "", "Done", "" }
        << QStringList { "e1", "e2", "d", "r" };
    QTest::newRow("by the empty sixth column: nothing moves")
        << 5 << QStringList { "c", "a", "b" } << QStringList { "", "", "" } << QStringList { "c", "a", "b" };
}

void TestTaskList::sortByColumn()
{
    QFETCH(int, column);
    QFETCH(QStringList, names);
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, sortedNames);
    std::vector<TTaskRecord> tasks;
    for (int i = 0; i < names.size(); ++i)
        tasks.push_back(makeTask(names[i], QDateTime(testDay.addDays(1), QTime(8 + i, 0))));
    ShowTasks(tasks);
    for (int i = 1; i <= TaskCount; ++i)
        Form1->SetGridCell(4, i, statuses[i - 1]);
    Form1->SetGridRow(2);

    clickHeader(column);

    QCOMPARE(tableNames(), sortedNames);
    QVERIFY(gridInStep());
    for (int i = 1; i <= TaskCount; ++i)
        QCOMPARE(Form1->GridCell(4, i), statuses[names.indexOf(taskName(i))]);
    QCOMPARE(Form1->GridRow(), 2); // the current row keeps its number
}

void TestTaskList::sortByDateComparesTexts_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("firstDateText");
    QTest::addColumn<QStringList>("sortedNames");
    // "12/21/31" sorts after "01/03/32" and "01/21/32": the texts decide, not the points in time.
    QTest::newRow("C locale, MM/dd/yy") << QLocale::c() << "01/03/32"
                                        << QStringList { "third", "twentyfirst", "december" };
    // Day first with dots: 3. 01. 32 after 21. 12. 31 and 21. 01. 32.
    QTest::newRow("Slovenian, d. MM. yy") << QLocale(QLocale::Slovenian, QLocale::Slovenia) << "3. 01. 32"
                                          << QStringList { "twentyfirst", "december", "third" };
}

void TestTaskList::sortByDateComparesTexts()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, firstDateText);
    QFETCH(QStringList, sortedNames);
    QLocale::setDefault(locale);
    ShowTasks({ makeTask("third", QDateTime(QDate(2032, 1, 3), QTime(9, 0))),
        makeTask("twentyfirst", QDateTime(QDate(2032, 1, 21), QTime(9, 0))),
        makeTask("december", QDateTime(QDate(2031, 12, 21), QTime(9, 0))) });
    const QString firstDate = Form1->GridCell(1, 1);
    clickHeader(1);
    const QStringList names = tableNames();
    const bool inStep = gridInStep();
    QLocale::setDefault(QLocale::system());
    QCOMPARE(firstDate, firstDateText);
    QCOMPARE(names, sortedNames);
    QVERIFY(inStep);
}

void TestTaskList::sortUsesTheLocaleCollation()
{
    // Slovenian collation puts č between c and d (code points would put it after d).
    QLocale::setDefault(QLocale(QLocale::Slovenian, QLocale::Slovenia));
    ShowTasks({ makeTask("dom", QDateTime(testDay.addDays(1), QTime(8, 0))),
        makeTask(QStringLiteral("čas"), QDateTime(testDay.addDays(1), QTime(9, 0))),
        makeTask("cesta", QDateTime(testDay.addDays(1), QTime(10, 0))),
        makeTask(QStringLiteral("Čebela"), QDateTime(testDay.addDays(1), QTime(11, 0))) });
    Form1->SortTasksByColumn(0);
    const bool inStep = gridInStep();
    QLocale::setDefault(QLocale::system());
    QCOMPARE(tableNames(), (QStringList { "cesta", QStringLiteral("čas"), QStringLiteral("Čebela"), "dom" }));
    QVERIFY(inStep);
}

void TestTaskList::headerClickSorts()
{
    ShowTasks({ makeTask("b", QDateTime(testDay.addDays(1), QTime(8, 0))),
        makeTask("a", QDateTime(testDay.addDays(1), QTime(9, 0))) });
    // A click in a task row never sorts.
    const QRect row1 = grid()->visualItemRect(grid()->item(0, 0));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, row1.center());
    QCOMPARE(tableNames(), (QStringList { "b", "a" }));
    QCOMPARE(Form1->GridRow(), 1);
    clickHeader(0);
    QCOMPARE(tableNames(), (QStringList { "a", "b" }));
    QCOMPARE(Form1->GridRow(), 1);
    QVERIFY(gridInStep());
}

void TestTaskList::clickOnNoColumnSortsNothing_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("before the first column") << -1;
    QTest::newRow("past the sixth column") << 6;
}

void TestTaskList::clickOnNoColumnSortsNothing()
{
    QFETCH(int, column);
    ShowTasks({ makeTask("b", QDateTime(testDay.addDays(1), QTime(8, 0))),
        makeTask("a", QDateTime(testDay.addDays(1), QTime(9, 0))) });
    Form1->StringGrid1HeaderClicked(column);
    QCOMPARE(tableNames(), (QStringList { "b", "a" }));
    QVERIFY(gridInStep());
}

void TestTaskList::emptyListLosesItsHighlight()
{
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    const QPoint inRow = grid()->visualRect(grid()->model()->index(0, 0)).center();
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, inRow);
    QCOMPARE(Form1->GridRow(), 1); // the blank row can be highlighted
    // Leaving the grid (for the Record button, say) takes the current row away first.
    Form1->ui->Button2->setFocus();
    QCOMPARE(Form1->GridRow(), -1);
    QVERIFY(grid()->selectedItems().isEmpty());
}

void TestTaskList::schedulerFollowsTheRows()
{
    ShowTasks({ makeTask("late", QDateTime(testDay, QTime(23, 0))), makeTask("early", QDateTime(testDay, QTime(21, 0))),
        makeTask("gone", QDateTime(testDay, QTime(19, 0))) });
    ScheduleNextTask();
    QCOMPARE(NextTask, 2);
    // After a sort the next task is chosen again by the new rows.
    clickHeader(0);
    QCOMPARE(tableNames(), (QStringList { "early", "gone", "late" }));
    QCOMPARE(NextTask, 1);
    // After Delete old, too.
    QTest::mouseClick(Form1->ui->Button5, Qt::LeftButton);
    QCOMPARE(tableNames(), (QStringList { "early", "late" }));
    QCOMPARE(NextTask, 1);

    // While a recording runs, the recorded task stays NextTask through sorting and deleting.
    Recording = true;
    NextTask = 2; // "late" is being recorded
    clickHeader(0);
    QCOMPARE(tableNames(), (QStringList { "early", "late" }));
    QCOMPARE(NextTask, 2);
    TaskTable[1].FileName.assign("zzz"); // "late" sorts first now
    Form1->FillTaskRow(1);
    clickHeader(0);
    QCOMPARE(taskName(NextTask), QStringLiteral("late"));
    QCOMPARE(NextTask, 1);
    Form1->SetGridRow(2);
    QTest::mouseClick(Form1->ui->Remove, Qt::LeftButton); // deletes "zzz", which stood after it
    QCOMPARE(taskName(NextTask), QStringLiteral("late"));
    Form1->SetGridRow(1);
    QTest::mouseClick(Form1->ui->Remove, Qt::LeftButton); // the recorded task itself
    QCOMPARE(NextTask, 0);
}

void TestTaskList::sortGivesTheExchangeSortOrder()
{
    // The sort does its work on the texts' ranks; on random lists, with many
    // equal keys, it must leave exactly what the exchange sort over the grid
    // rows leaves: rows, statuses, tasks, the current row and the recorded task.
    Recording = true; // the scheduler then keeps NextTask as the rows report it
    QRandomGenerator random(1515);
    for (int round = 0; round < 60; ++round) {
        const int count = round == 0 ? 999 : random.bounded(0, 40);
        showRandomList(random, count);
        const int column = random.bounded(6);
        const ListState expected = literalSort(currentState(), column);
        Form1->StringGrid1HeaderClicked(column);
        const ListState actual = currentState();
        QVERIFY2(sameState(actual, expected),
            qPrintable(QStringLiteral("round %1, column %2\n got %3\nwant %4")
                           .arg(round)
                           .arg(column)
                           .arg(describe(actual), describe(expected))));
    }
}

void TestTaskList::deleteOldGivesTheOneByOneResult()
{
    Recording = true;
    QRandomGenerator random(1513);
    const TDateTime now = ToOleDate(QDateTime(testDay, QTime(20, 0)));
    for (int round = 0; round < 40; ++round) {
        showRandomList(random, round == 0 ? 999 : random.bounded(0, 30));
        const ListState expected = literalDeleteOld(currentState(), now);
        QTest::mouseClick(Form1->ui->Button5, Qt::LeftButton);
        const ListState actual = currentState();
        QVERIFY2(sameState(actual, expected),
            qPrintable(
                QStringLiteral("round %1\n got %2\nwant %3").arg(round).arg(describe(actual), describe(expected))));
        QVERIFY(gridInStep());
    }
}

QTEST_MAIN(TestTaskList)
#include "tst_task_list.moc"
