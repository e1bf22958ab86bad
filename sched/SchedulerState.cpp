/*
 * Holds the flags and task values the scheduler's handlers share, all starting idle, with one
 * reset back to that state.
 */
#include "sched/SchedulerState.h"

#include "sched/RecordingHistory.h"
#include "sched/RecordingResume.h"

bool Recording = false;
bool Viewing = false;
bool Closing = false;
int32_t NextTask = 0;
TDateTime NextStart = 0;
TDateTime NextEnd = 0;

void ResetSchedulerState()
{
    // Plain assignments: they stop no running player and disarm no pending wake.
    Recording = false;
    Viewing = false;
    Closing = false;
    NextTask = 0;
    NextStart = 0;
    NextEnd = 0;
    ForgetRecordingHistory();
    ForgetRecordingNotes();
}
