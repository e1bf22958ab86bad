#pragma once

// Which task windows have had their recording (any outcome, a stopped one
// too) or were reported missed: kept in memory and read back from the
// journal at start-up, so that a window is never started again and a missed
// one is reported once, across restarts of Velnaro.
//
// A window is known by its task's grid name and its scheduled start and end
// (to the second), as the journal's task, scheduled_start and scheduled_end.

#include "core/Journal.h"
#include "core/TaskFile.h"

#include <optional>
#include <string>

std::string WindowKey(const TTaskRecord& task);
std::string WindowKey(const JournalEntry& entry);

void RememberWindow(const std::string& key, const JournalEntry& entry);
bool WindowHadItsRecording(const TTaskRecord& task);
// The journal line of the task's current window, if it has one.
std::optional<JournalEntry> WindowJournalEntry(const TTaskRecord& task);

// Reads the journal into memory (start-up). Forgets what was known before.
void LoadRecordingHistory();
void ForgetRecordingHistory();
