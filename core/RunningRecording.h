#pragma once

#include "core/OleDate.h"

#include <cstdint>

// A recording that runs now, as the scheduler tells it: its task row,
// whether it was started by hand (it then runs until stopped), and the end
// of its window (FarFuture by hand; 0 when not told: the task's window).
struct RunningRecording {
    int32_t task = 0;
    bool byHand = false;
    TDateTime end = 0;
};
