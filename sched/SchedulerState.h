#pragma once

#include "core/OleDate.h"

#include <cstdint>

// The recording scheduler's process-wide state; used on the UI thread only.
extern bool Recording; // a recorder runs and AppRunner1 has not reported its end
extern bool Viewing; // a live view runs and AppRunner2 has not reported its end
extern bool Closing; // the main window is closing; runner reports are ignored
extern int32_t NextTask; // task armed or being recorded; 0 = none
extern TDateTime NextStart; // start of the armed task; 0 = none
extern TDateTime NextEnd; // its end; FarFuture for a recording started by hand

// Puts the state back to its start-up values.
void ResetSchedulerState();
