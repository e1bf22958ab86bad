#pragma once

// A turn that comes too late: a timed recording that waited (for other
// recordings, or for a computer that slept) gets its place so late into its
// window that a player would record nothing of it. No player is started
// then: the window is missed, and its reason says why it had no chance.
// UI thread only.

#include "core/OleDate.h"
#include "core/TaskFile.h"
#include "sched/OutcomeJudge.h"

#include <cstdint>

// Whether a start at nowMs of the window [windowStartMs, windowEndMs) is too
// late to be made: later into the window than the start-up time the outcome
// judge allows a player (RecordingStartupAllowanceS; a start within it may
// still cover the window, so it is always made), with less than that time
// left. A player needs about that long to open the channel and write its
// first data: started then it would end "failed" with nothing, though the
// channel was never given a chance.
bool TurnTooLate(int64_t windowStartMs, int64_t windowEndMs, int64_t nowMs);

// The task's current window is open and waits for other recordings (they
// hold the places, or its channel): remembered while the window is open.
void NoteWindowWaiting(const TTaskRecord& task, int64_t windowEndMs);
// Every window open now that does not record and has not had its recording
// (a recording has just ended: each of them waited for the ones that ran).
void NoteOpenWindowsWaiting();
// Why a turn that came too late had no chance: it waited for other
// recordings; else the window began before Velnaro ran (it was not
// running), or the computer slept or was held up otherwise.
RecordingCause TooLateTurnCause(const TTaskRecord& task, int64_t windowStartMs);
// The turn of row's window [start, end) has come: when it is too late, the
// window is reported missed with why (its journal line, its row, a
// notification) and true is returned; no player is to be started.
bool MissTurnTooLate(int32_t row, TDateTime start, TDateTime end);
// The end of the run.
void ForgetWaitingWindows();
