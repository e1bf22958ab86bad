#pragma once

// The guide's commands carried out: --guide and --guide-search read the
// store (which is replaced whole, so any process may read it while another
// builds the next one); --guide-update builds it in the command's own
// process, at low priority, with its progress on standard error;
// --record-programme makes a task on the task table, so it runs where the
// tasks are (the running copy when there is one).

#include "core/CommandLine.h"
#include "core/GuideStore.h"
#include "sched/TaskCommands.h"

// Whether the command is one of the guide's that run in the command's own process.
bool RunsInCommandProcess(CommandKind command);

// --guide and --guide-search (and --guide-update without progress).
CommandResult RunGuideQuery(const ParsedCommandLine& command);

// The commands of RunsInCommandProcess, printed; --guide-update with its
// progress on standard error. The exit code.
int RunGuideCommandHere(const ParsedCommandLine& command);

// The task --record-programme makes for a programme (file empty: the name
// ProgrammeFileName gives, the default type), or why there is none; badFile
// tells a file name BuildTaskRecord refused from a programme that cannot be recorded.
BuiltTask ProgrammeTask(const GuideEntry& entry, const std::string& file = {}, bool* badFile = nullptr);

CommandResult RecordProgramme(const GuideCommandOptions& options, TaskCommandHost& host, int ruleId = 0);

// One output line of --guide (without its newline), and the JSON array.
std::string GuideLine(const GuideEntry& entry);
std::string GuideJson(const std::vector<GuideEntry>& entries);

// The file name --record-programme gives: "<title> YYYY-MM-DD HHMM.<ext>",
// with what a file name cannot hold replaced.
std::string ProgrammeFileName(const GuideEntry& entry, int32_t fileType);
