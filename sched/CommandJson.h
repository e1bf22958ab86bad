#pragma once

// The JSON forms of the commands that print (--json):
//   --list     one JSON array of the tasks, in row order
//   --check    one JSON array of the findings, in the order of the text form
//   --history  one journal object a line (JSON Lines), with the journal's keys
// The shapes are documented in the manual page (docs/velnaro.1).

#include "core/Journal.h"
#include "core/TaskCheck.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// --list --json: [{"row", "name", "start", "end", "channel", "channel_number",
// "file", "type", "repeat", "status"}], times as "YYYY-MM-DD HH:MM:SS", the
// repeat days as --add takes them, channel "" when the task's number names no
// channel of the list.
std::string TaskListJson(const std::function<std::string(int row)>& status);

// --check --json: [{"row", "problem", "kind", "other_row", "text"}]; problem
// false for a note (the computer cannot be woken), other_row 0 unless the
// finding is an overlap.
std::string TaskCheckJson(const TaskListReport& report);
// The finding's kind as the JSON names it ("overlap-starts-late", ...).
std::string TaskCheckKindName(TaskCheckKind kind);

// Whether --history shows the entry: its outcome is the one asked for (any
// when empty), and it began (started, or the schedule's start for a missed
// one) at or after since.
bool HistoryEntryShown(const JournalEntry& entry, const std::string& outcome, const std::optional<QDateTime>& since);
