#pragma once

// Which task windows have had their recording (any outcome, a stopped one
// too) or were reported missed: kept in memory and read back from the
// journal at start-up, so that a window is never started again and a missed
// one is reported once, across restarts of Velnaro.
//
// A window is known by its task's grid name and its scheduled start and end
// (to the second), as the journal's task, scheduled_start and scheduled_end.

#include "core/Journal.h"
#include "core/JournalTail.h"
#include "core/TaskFile.h"

#include <optional>
#include <string>

std::string WindowKey(const TTaskRecord& task);
std::string WindowKey(const JournalEntry& entry);

void RememberWindow(const std::string& key, JournalEntry entry);
bool WindowHadItsRecording(const TTaskRecord& task);
// The journal line of the task's current window, if it has one.
std::optional<JournalEntry> WindowJournalEntry(const TTaskRecord& task);

// Reads the journal into memory (start-up), and the windows whose lines the
// user removed. Forgets what was known before.
void LoadRecordingHistory();
void ForgetRecordingHistory();

// Takes one recording out of the journal at journalPath (the line read as
// line, from the current or the rotated file), the file replaced atomically;
// the recorded files are not touched. The line is found where it was read or,
// if the file changed since, as the same text nearest the end. Its window
// still counts as one that had its recording: a removed line never makes a
// window "missed" at the next start (the window is kept in
// RemovedWindowsPath, at most MaxRemovedWindows of them). False, with the
// error in English, when the line is not there any more or the file cannot be
// written; nothing is changed then.
bool RemoveJournalRecording(
    const std::string& journalPath, const JournalLine& line, const JournalEntry& entry, std::string* error = nullptr);
// recordings.removed beside the journal: one window key a line.
std::string RemovedWindowsPath(const std::string& journalPath);
inline constexpr size_t MaxRemovedWindows = 999;
