#pragma once

#include "core/OleDate.h"

#include <string>

// What Velnaro does next, for the tray icon's tooltip, in the interface
// language: the recording that runs (and until when), or the next one (name,
// day and time, whether the computer will be woken for it), and the power
// action after it. The next recording is the task whose recording window
// (padding included) starts first after now; one running is the scheduler's.
// Lines are separated by "\n".
std::string NextEventText(TDateTime now, bool wakeAvailable);
