#pragma once

// The recordings that run now, as the layers above see them, and the stop of
// one or all of them: the entry points of the tray tooltip, `velnaro --stop`
// and `velnaro --stop N`. The scheduler owns the recordings; these read and
// ask it.

#include "core/NextEvent.h"

#include <cstdint>
#include <vector>

// Every recording that runs, in the order they started.
std::vector<RunningRecording> RunningRecordings();

enum class StopResult {
    Stopped, // asked to stop: each player finishes its file
    NothingRecords, // no recording runs
    RowNotRecording, // recordings run, but none of that row
};

// Stops recordings as the Stop button does: row 0 every one that runs, any
// other row only that task's recording. UI thread, with the scheduler attached.
StopResult StopRecordings(int32_t row);
