#pragma once

// Recordings cut by Velnaro's own end. While a recording runs, a note of it
// (one journal line: task, window, files so far) stays in the data folder
// beside the journal; the recording's own journal line replaces it when it
// ends. A note found at a start is what a run that ended without a word (a
// kill, a crash, a power cut) left behind: it becomes the recording's journal
// line, judged from its files. A window whose recording was cut that way, or
// by closing Velnaro, is started again for its rest when Velnaro comes back
// inside it, into new parts beside the old ones, and its outcome covers them all.

#include "core/Journal.h"
#include "sched/OutcomeJudge.h"

#include <optional>
#include <string>
#include <vector>

// $XDG_DATA_HOME/Velnaro/recording-in-progress.json
std::string RecordingNotePath();

// Writes the note of the recording in progress (replacing the last one).
void NoteRecordingInProgress(const JournalEntry& entry);
void ClearRecordingNote();

// At a start: the note a run left behind, written to the journal as that
// recording's line (outcome from its files, reason "Velnaro ended
// unexpectedly"); the note is then gone. None when there was no note.
std::optional<JournalEntry> RecoverRecordingNote();

// Whether a window's journal line says Velnaro's own end (a close, or an end
// without a word) cut its recording short.
bool CutByVelnarosEnd(const JournalEntry& entry);
// The cause it names (Closed or VelnaroEnded).
RecordingCause VelnaroEndCause(const JournalEntry& entry);

// The parts that recording wrote, from its files (an elementary-stream part's
// ".mpa" goes with the video before it), their times from the files.
std::vector<RecordedPart> PartsOfEntry(const JournalEntry& entry);
