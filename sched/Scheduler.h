#pragma once

// The recording scheduler. (Placeholder declarations; the scheduler's own
// file replaces this one and keeps these names.)

// Re-plans the pending wake after any change of the task table.
void ScheduleNextTask();
