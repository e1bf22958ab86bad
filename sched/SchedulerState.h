#pragma once

#include "core/OleDate.h"

#include <cstdint>

// The recording scheduler's process-wide state, as the windows and the
// command line see it; used on the UI thread only. The recordings themselves
// are objects of the scheduler's (sched/Recorder.h): these are views onto
// them. With one recording at a time (MaxRecordings 1) they mean what they
// always meant. With several: Recording is true while any recording runs;
// while one runs, NextTask, NextStart and NextEnd name the recording that
// started first of those that run (the next one takes its place when it
// ends); while none runs, the task armed next. The others are listed by
// RunningRecordings (sched/RunningRecordings.h).
extern bool Recording; // a recorder runs and its runner has not reported its end
extern bool Viewing; // a live view runs and AppRunner2 has not reported its end
extern bool Closing; // the main window is closing; runner reports are ignored
extern int32_t NextTask; // task armed or being recorded; 0 = none
extern TDateTime NextStart; // start of the armed (or recorded) task; 0 = none
extern TDateTime NextEnd; // its end; FarFuture for a recording started by hand

// Puts the state back to its start-up values.
void ResetSchedulerState();
