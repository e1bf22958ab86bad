// TForm1: the task list operations (delete, delete old, sort by a column, add, edit).
#include "ui/Unit1.h"

#include "core/OleDate.h"
#include "core/TaskFile.h"
#include "core/TaskWindow.h"
#include "sched/Scheduler.h"
#include "ui/Unit2.h"

#include <QCollator>
#include <QLocale>

#include <numeric>
#include <utility>
#include <vector>

namespace {

constexpr int gridColumns = 6;

// Where each task of the table stands now, by its row before the operation (1-based; 0 = deleted), so that
// the scheduler can follow the task it refers to.
class RowTracker {
public:
    explicit RowTracker(int count)
        : m_newIndexOfOld(static_cast<size_t>(count) + 1)
    {
        std::iota(m_newIndexOfOld.begin(), m_newIndexOfOld.end(), 0);
    }

    void Deleted(int row)
    {
        for (int32_t& now : m_newIndexOfOld)
            if (now == row)
                now = 0;
            else if (now > row)
                --now;
    }

    void Exchanged(int a, int b)
    {
        for (int32_t& now : m_newIndexOfOld)
            if (now == a)
                now = b;
            else if (now == b)
                now = a;
    }

    // Tells the scheduler, when anything moved.
    void Report() const
    {
        for (size_t i = 1; i < m_newIndexOfOld.size(); ++i)
            if (m_newIndexOfOld[i] != static_cast<int32_t>(i)) {
                TaskRowsMoved(m_newIndexOfOld);
                return;
            }
    }

private:
    std::vector<int32_t> m_newIndexOfOld;
};

} // namespace

void TForm1::DeleteTaskAt(int i)
{
    if (i < 1 || i > TaskCount)
        return;
    --TaskCount;
    for (int k = i; k <= TaskCount; ++k)
        TaskTable[static_cast<size_t>(k)] = TaskTable[static_cast<size_t>(k) + 1];
    RemoveGridRow(i);
}

void TForm1::RemoveGridRow(int i)
{
    const int current = GridRow();
    for (int k = i; k <= TaskCount; ++k)
        for (int column = 0; column < gridColumns; ++column)
            SetGridCell(column, k, GridCell(column, k + 1));
    if (GridRowCount() <= 2) {
        for (int column = 0; column < gridColumns; ++column)
            SetGridCell(column, 1, QString());
        SetNoSelection();
    } else {
        SetGridRowCount(GridRowCount() - 1);
        // The current row keeps its number; one past the new end moves to the last row.
        if (current > TaskCount)
            SetGridRow(TaskCount);
        else if (current >= 1)
            SetGridRow(current);
    }
}

void TForm1::RemoveClick()
{
    if (TaskCount <= 0)
        return;
    // No current row (nothing highlighted): nothing to delete.
    const int row = GridRow();
    if (row < 1 || row > TaskCount)
        return;
    RowTracker rows(TaskCount);
    DeleteTaskAt(row);
    rows.Deleted(row);
    rows.Report();
    ScheduleNextTask();
    TaskTableChanged();
}

void TForm1::Button5Click()
{
    if (TaskCount <= 0)
        return;
    const TDateTime now = OleNow();
    RowTracker rows(TaskCount);
    int i = 1;
    while (i <= TaskCount) {
        // A repeating task has always its next occurrence to come: it stays.
        if (TaskTable[static_cast<size_t>(i)].StartTime < now && RepeatMask(TaskTable[static_cast<size_t>(i)]) == 0) {
            DeleteTaskAt(i);
            rows.Deleted(i);
        } else {
            ++i;
        }
    }
    rows.Report();
    ScheduleNextTask();
    TaskTableChanged();
}

void TForm1::SortTasksByColumn(int column)
{
    if (column < 0 || column >= gridColumns)
        return;
    // The user's collation without regard to case: "alpha", "Beta", "gamma"; č after c.
    QCollator collator { QLocale() };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    RowTracker rows(TaskCount);
    // An exchange sort over the task rows, comparing the texts the column shows.
    const int rowCount = GridRowCount();
    for (int i = 1; i <= rowCount - 2; ++i)
        for (int j = i + 1; j <= rowCount - 1; ++j) {
            if (collator.compare(GridCell(column, i), GridCell(column, j)) <= 0)
                continue;
            for (int c = 0; c < gridColumns; ++c) {
                const QString cell = GridCell(c, i);
                SetGridCell(c, i, GridCell(c, j));
                SetGridCell(c, j, cell);
            }
            std::swap(TaskTable[static_cast<size_t>(i)], TaskTable[static_cast<size_t>(j)]);
            rows.Exchanged(i, j);
        }
    rows.Report();
}

void TForm1::StringGrid1HeaderClicked(int column)
{
    // A click that falls on no column sorts nothing.
    if (column < 0 || column >= gridColumns)
        return;
    SortTasksByColumn(column);
    ScheduleNextTask();
    TaskTableChanged();
}

void TForm1::StringGrid1Exit()
{
    // With no tasks the blank row stands for none: leaving the grid takes its highlight away.
    if (TaskCount == 0)
        SetNoSelection();
}

void TForm1::AddClick()
{
    if (Form2)
        Form2->OpenForAdding();
}

void TForm1::Button4Click()
{
    if (TaskCount < 1 || !Form2)
        return;
    const int row = GridRow();
    if (row < 1 || row > TaskCount)
        return;
    Form2->OpenForEditing(row);
}
