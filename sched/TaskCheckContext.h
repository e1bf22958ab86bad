#pragma once

// What the task check (core/TaskCheck.h) needs of the scheduler: whether its
// wake timer can wake the computer, which windows had their recording (and
// will not be started again), and the recordings that run now.

#include "core/TaskCheck.h"

// Options for the check as the copy that runs here sees things. With the
// scheduler running here its wake timer, its recordings and the history it
// keeps answer; without it (a command on the files) the journal is read once
// for the history, nothing records, and a wake timer is tried once.
TaskCheckOptions SchedulerTaskCheckOptions(bool schedulerRuns = true);
