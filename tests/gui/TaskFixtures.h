#pragma once

#include "mock/TestTasks.h"

#include "core/TaskFile.h"
#include "ui/Unit1.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Puts the tasks in the task table and in the main window's grid (Form1), one row each, as if the user had
// entered them: the first row is current, and an empty list leaves no row selected.
inline void ShowTasks(const std::vector<TTaskRecord>& tasks)
{
    TaskCount = static_cast<int32_t>(tasks.size());
    for (size_t i = 0; i < tasks.size(); ++i)
        TaskTable[i + 1] = tasks[i];
    Form1->SetGridRowCount(TaskCount + 1);
    for (int i = 1; i <= TaskCount; ++i)
        Form1->FillTaskRow(i);
    if (TaskCount > 0)
        Form1->SetGridRow(1);
    else
        Form1->SetNoSelection();
}
