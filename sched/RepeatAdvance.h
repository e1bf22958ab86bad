#pragma once

#include <cstdint>
#include <functional>

// A repeating task whose window has closed (recorded or missed) moves on to
// its next occurrence (core/RepeatSchedule.h); the task file is saved and the
// listener (the main window, to show the row's new date and times) is told.
// A once task stays as it is. The scheduler calls it from TaskWindowClosed.
void MoveRepeatingTaskOn(int32_t task);

// The one listener for moved tasks (nullptr: none), told the task's row.
void SetRepeatingTaskMovedListener(std::function<void(int32_t task)> listener);
