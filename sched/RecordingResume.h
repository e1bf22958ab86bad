#pragma once

// Recordings cut by Velnaro's own end. While recordings run, a note of each
// (one journal line per recording: task, window, files so far) stays in the
// data folder beside the journal; a recording's own journal line replaces its
// line when it ends. A note found at a start is what a run that ended without a word (a
// kill, a crash, a power cut) left behind: it becomes the recording's journal
// line, judged from its files. A window whose recording was cut that way, or
// by closing Velnaro, is started again for its rest when Velnaro comes back
// inside it, into new parts beside the old ones, and its outcome covers them all.

#include "core/Journal.h"
#include "sched/OutcomeJudge.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// $XDG_DATA_HOME/Velnaro/recording-in-progress.json
std::string RecordingNotePath();

// Writes the note of one recording in progress (id: its recorder's),
// replacing that recording's last line and keeping the others'.
void NoteRecordingInProgress(uint64_t id, const JournalEntry& entry);
// That recording's journal line is written: its line goes (the file with the last one).
void DropRecordingNote(uint64_t id);
// Every line goes (Velnaro has written the lines of all that ran).
void ClearRecordingNote();
// The end of a run: the lines it kept are forgotten, the file stays as it is.
void ForgetRecordingNotes();

// At a start: the note a run left behind, each of its lines written to the
// journal as that recording's line (outcome from its files, reason "Velnaro
// ended unexpectedly"); the note is then gone. Empty when there was no note.
std::vector<JournalEntry> RecoverRecordingNotes();

// Whether a window's journal line says Velnaro's own end (a close, or an end
// without a word) cut its recording short.
bool CutByVelnarosEnd(const JournalEntry& entry);
// The cause it names (Closed or VelnaroEnded).
RecordingCause VelnaroEndCause(const JournalEntry& entry);

// The parts that recording wrote, from its files (an elementary-stream part's
// ".mpa" goes with the video before it), their times from the files.
std::vector<RecordedPart> PartsOfEntry(const JournalEntry& entry);
