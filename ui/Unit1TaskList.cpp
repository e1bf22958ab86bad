// TForm1: the task list operations (delete, delete old, sort by a column, add, edit).
#include "ui/Unit1.h"

#include "ui_Unit1.h"

#include "core/OleDate.h"
#include "core/TaskFile.h"
#include "core/TaskWindow.h"
#include "sched/Scheduler.h"
#include "ui/DialogsOnDemand.h"
#include "ui/Unit2.h"

#include <QCollator>
#include <QLocale>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <vector>

namespace {

constexpr int gridColumns = 6;

// Tells the scheduler where each task now stands, by its row before the
// operation (newIndexOfOld[old] = new 1-based row, 0 = deleted), when
// anything moved.
void ReportMoves(const std::vector<int32_t>& newIndexOfOld)
{
    for (size_t i = 1; i < newIndexOfOld.size(); ++i)
        if (newIndexOfOld[i] != static_cast<int32_t>(i)) {
            TaskRowsMoved(newIndexOfOld);
            return;
        }
}

// Ranks of the texts in the collation: a text that sorts after another has
// the higher rank, texts that compare equal share one. So comparing ranks is
// comparing the texts, at the cost of one sort instead of n squared
// collations.
std::vector<int> CollationRanks(const std::vector<QString>& texts, const QCollator& collator)
{
    std::vector<int> byText(texts.size());
    std::iota(byText.begin(), byText.end(), 0);
    std::sort(byText.begin(), byText.end(), [&](int a, int b) {
        return collator.compare(texts[static_cast<size_t>(a)], texts[static_cast<size_t>(b)]) < 0;
    });
    std::vector<int> ranks(texts.size());
    int rank = 0;
    for (size_t k = 0; k < byText.size(); ++k) {
        if (k > 0
            && collator.compare(texts[static_cast<size_t>(byText[k - 1])], texts[static_cast<size_t>(byText[k])]) != 0)
            ++rank;
        ranks[static_cast<size_t>(byText[k])] = rank;
    }
    return ranks;
}

} // namespace

std::vector<int> ExchangeSortOrder(std::vector<int> keys)
{
    // The exchange sort itself, on integers: for each i, every later j whose
    // key is smaller trades places with i. Equal keys are never exchanged,
    // which fixes where equal texts end up.
    const int n = static_cast<int>(keys.size());
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    for (int i = 0; i < n - 1; ++i) {
        int low = keys[static_cast<size_t>(i)];
        for (int j = i + 1; j < n; ++j)
            if (low > keys[static_cast<size_t>(j)]) {
                keys[static_cast<size_t>(i)] = keys[static_cast<size_t>(j)];
                keys[static_cast<size_t>(j)] = low;
                low = keys[static_cast<size_t>(i)];
                std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
            }
    }
    return order;
}

void TForm1::ArrangeTaskRows(const std::vector<int>& sourceRows)
{
    // Every row's cells (items, with all they hold) are taken out once and
    // put back at their new rows; the caller holds the view's updates
    // meanwhile: one repaint, whatever the number of rows that moved.
    QTableWidget* grid = ui->StringGrid1;
    const int oldRows = grid->rowCount();
    std::vector<std::array<QTableWidgetItem*, gridColumns>> items(static_cast<size_t>(oldRows));
    for (int r = 0; r < oldRows; ++r)
        for (int c = 0; c < gridColumns; ++c)
            items[static_cast<size_t>(r)][static_cast<size_t>(c)] = grid->takeItem(r, c);

    std::vector<TTaskRecord> tasks(sourceRows.size());
    for (size_t k = 0; k < sourceRows.size(); ++k)
        tasks[k] = TaskTable[static_cast<size_t>(sourceRows[k])];
    TaskCount = static_cast<int32_t>(tasks.size());
    for (size_t k = 0; k < tasks.size(); ++k)
        TaskTable[k + 1] = tasks[k];

    SetGridRowCount(TaskCount + 1);
    for (size_t k = 0; k < sourceRows.size(); ++k) {
        auto& row = items[static_cast<size_t>(sourceRows[k]) - 1];
        for (int c = 0; c < gridColumns; ++c) {
            grid->setItem(static_cast<int>(k), c, row[static_cast<size_t>(c)]);
            row[static_cast<size_t>(c)] = nullptr;
        }
    }
    for (auto& row : items)
        for (QTableWidgetItem* item : row)
            delete item;
}

void TForm1::RemoveTaskRows(const std::vector<int>& rows)
{
    // As deleting each row in turn: the rest move up in order, the grid keeps
    // at least its blank row, and the current row keeps its number (the last
    // row when it was past the new end; none when no task is left).
    if (rows.empty())
        return;
    const int current = GridRow();
    std::vector<int32_t> newIndexOfOld(static_cast<size_t>(TaskCount) + 1, 0);
    std::vector<bool> removed(static_cast<size_t>(TaskCount) + 1, false);
    for (int row : rows)
        removed[static_cast<size_t>(row)] = true;
    std::vector<int> kept;
    for (int i = 1; i <= TaskCount; ++i)
        if (!removed[static_cast<size_t>(i)]) {
            kept.push_back(i);
            newIndexOfOld[static_cast<size_t>(i)] = static_cast<int32_t>(kept.size());
        }
    QTableWidget* grid = ui->StringGrid1;
    grid->setUpdatesEnabled(false);
    ArrangeTaskRows(kept);
    if (TaskCount == 0) {
        for (int column = 0; column < gridColumns; ++column)
            SetGridCell(column, 1, QString());
        SetNoSelection();
    } else if (current >= 1) {
        SetGridRow(std::min(current, static_cast<int>(TaskCount)));
    }
    grid->setUpdatesEnabled(true);
    ReportMoves(newIndexOfOld);
}

void TForm1::DeleteTaskAt(int i)
{
    if (i < 1 || i > TaskCount)
        return;
    RemoveTaskRows({ i });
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
    DeleteTaskAt(row);
    ScheduleNextTask();
    TaskTableChanged();
}

void TForm1::Button5Click()
{
    if (TaskCount <= 0)
        return;
    // Every task that starts before this moment, taken once; the rest keep their order.
    const TDateTime now = OleNow();
    std::vector<int> past;
    for (int i = 1; i <= TaskCount; ++i) {
        // A repeating task has always its next occurrence to come: it stays.
        const TTaskRecord& task = TaskTable[static_cast<size_t>(i)];
        if (task.StartTime < now && RepeatMask(task) == 0)
            past.push_back(i);
    }
    RemoveTaskRows(past);
    ScheduleNextTask();
    TaskTableChanged();
}

void TForm1::SortTasksByColumn(int column)
{
    if (column < 0 || column >= gridColumns || TaskCount < 2)
        return;
    // The user's collation without regard to case: "alpha", "Beta", "gamma"; č after c.
    QCollator collator { QLocale() };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> texts;
    texts.reserve(static_cast<size_t>(TaskCount));
    for (int i = 1; i <= TaskCount; ++i)
        texts.push_back(GridCell(column, i));
    // The order the exchange sort over the rows gives, found on the texts'
    // ranks; then the rows and the table are put in that order at once.
    const std::vector<int> order = ExchangeSortOrder(CollationRanks(texts, collator));
    std::vector<int> sourceRows(order.size());
    std::vector<int32_t> newIndexOfOld(order.size() + 1, 0);
    bool moved = false;
    for (size_t k = 0; k < order.size(); ++k) {
        sourceRows[k] = order[k] + 1;
        newIndexOfOld[static_cast<size_t>(order[k]) + 1] = static_cast<int32_t>(k + 1);
        moved = moved || order[k] != static_cast<int>(k);
    }
    if (!moved)
        return;
    // The current row stays at its row number.
    const int current = GridRow();
    QTableWidget* grid = ui->StringGrid1;
    grid->setUpdatesEnabled(false);
    ArrangeTaskRows(sourceRows);
    if (current >= 1)
        SetGridRow(current);
    grid->setUpdatesEnabled(true);
    ReportMoves(newIndexOfOld);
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
    TaskEditor().OpenForAdding();
}

void TForm1::Button4Click()
{
    if (TaskCount < 1)
        return;
    const int row = GridRow();
    if (row < 1 || row > TaskCount)
        return;
    TaskEditor().OpenForEditing(row);
}
