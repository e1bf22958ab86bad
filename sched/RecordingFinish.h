#pragma once

// The end of a recording: its files judged (scanned off the UI thread where
// the scan is there, else measured by ffprobe), its outcome shown in its row
// and told, its parts joined where that is sound, its journal line written,
// and then the end of its window (a repeating task moves on). Also the
// windows that passed without any recording. UI thread only.

#include "sched/OutcomeJudge.h"
#include "sched/RecordingRun.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A recording of row task has ended. noteId: its line in the note of
// recordings in progress, which goes when its journal line is written.
// closing: Velnaro is closing (nothing is joined or scanned, and ffprobe is
// not waited for). Returns at once; a scan or a join goes on by itself and
// re-plans the scheduler when its line is written.
void FinishRecording(ActiveRecording recording, int32_t task, uint64_t noteId, bool closing);

// A window that passed without a recording, reported once: its journal line,
// the status cell and (unless namesAtStart collects the names for one
// notification) a notification.
void ReportMissedWindow(int32_t task, RecordingCause cause, std::vector<std::string>* namesAtStart);

// Window close: scans and joins still running are cut off, their lines written now.
void CutFinishesForClose();
// The end of the run: scans and joins still running are dropped.
void DropFinishes();
// The rows have moved: scans and joins follow their task (0: deleted).
void FinishesRowsMoved(const std::function<int32_t(int32_t)>& moved);
