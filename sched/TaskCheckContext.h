#pragma once

// What the task check (core/TaskCheck.h) needs of the scheduler: whether its
// wake timer can wake the computer, and which windows had their recording.

#include "core/TaskCheck.h"

// Options for the check as the copy that runs here sees things. With the
// scheduler running here its wake timer and the history it keeps answer;
// without it (a command on the files) the journal is read once for the
// history and a wake timer is tried once.
TaskCheckOptions SchedulerTaskCheckOptions(bool schedulerRuns = true);
