#pragma once

#include "core/OleDate.h"
#include "core/RunningRecording.h"

#include <cstdint>
#include <string>
#include <vector>

// What Velnaro does next, for the tray icon's tooltip, in the interface
// language: the recordings that run (and until when), or the next one (name,
// day and time, whether the computer will be woken for it), and the power
// action after it. The next recording is the task whose recording window
// (padding included) starts first after now. With MaxRecordings above 1 the
// next start follows the recordings that run; with 1 a running recording is
// all it tells. Lines are separated by "\n".
std::string NextEventText(TDateTime now, bool wakeAvailable, const std::vector<RunningRecording>& running);
