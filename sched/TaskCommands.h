#pragma once

// The task commands of the command line (core/CommandLine.h) carried out on
// the task table: by the running copy (window or headless), which is then
// the only one to write the task file, or by the command itself when no copy
// runs. Every check comes before anything changes, so a refused command
// changes nothing; a change is saved at once (atomically) and undone again
// when it cannot be saved.

#include "core/CommandLine.h"
#include "core/TaskFile.h"

#include <string>

// What a command needs of the copy it runs in.
class TaskCommandHost {
public:
    virtual ~TaskCommandHost() = default;
    // Whether the scheduler runs here, so that a recording can start or stop.
    virtual bool SchedulerRuns() const = 0;
    // The status the copy shows for a task row ("Rec", "Done", ...; empty when none).
    virtual std::string TaskStatus(int row) const = 0;
    // The table has a new last row / has lost a row (the rows after it moved up).
    virtual void TaskAppended(int row) = 0;
    virtual void TaskRemoved(int row) = 0;
    // Why rows cannot move now (the window's editor has a task open); empty when they can.
    virtual std::string RowsLocked() const { return {}; }
};

struct CommandResult {
    int exitCode = ExitDone;
    std::string out; // for standard output
    std::string err; // for standard error
};

// One field of a tab-separated output line: tabs, line breaks and
// backslashes written as \t, \n, \r and \\, so that a line stays one line
// and its fields stay apart.
std::string EscapedField(const std::string& text);

// Carries out a parsed command (mode Command, no usage error) on TaskTable,
// ChannelTable and the scheduler.
CommandResult RunTaskCommand(const ParsedCommandLine& command, TaskCommandHost& host);

// One --list line (without its newline): row, start, end, channel, file,
// repeat days and status, separated by tabs; a tab, newline or backslash in a
// text is written as \t, \n, \\.
std::string TaskListLine(int row, const std::string& status);

// The record --add makes, or the usage error (in the interface language)
// when the channel is not in the list or the name cannot be recorded into.
struct BuiltTask {
    TTaskRecord task {};
    std::string error;
};
BuiltTask BuildTaskRecord(const AddTaskOptions& options);

// Appends a built task as --add does: saved at once (undone when it cannot
// be), scheduled, its row number as the output and its check's problems as
// warnings.
CommandResult AppendTask(const TTaskRecord& task, TaskCommandHost& host);
