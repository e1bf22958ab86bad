#pragma once

#include "sched/TaskCommands.h"

// The window copy as the commands' host: a task added or removed from the
// command line shows in the grid at once, and the status is the grid's.
class WindowCommandHost : public TaskCommandHost {
public:
    bool SchedulerRuns() const override { return true; }
    std::string TaskStatus(int row) const override;
    void TaskAppended(int row) override;
    void TaskRemoved(int row) override;
    // While the editor is open on a task, rows must not move under it.
    std::string RowsLocked() const override;
};

// A second start: the window comes up (shown, restored, raised).
CommandResult ShowWindowForSecondStart();
