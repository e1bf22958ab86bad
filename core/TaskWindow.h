#pragma once

#include "core/OleDate.h"
#include "core/TaskFile.h"

#include <cstdint>

// The window a task records in: from its start less the StartEarly padding to
// its end plus the EndLate padding (core/Settings.h).
TDateTime RecordingWindowStart(const TTaskRecord& task);
TDateTime RecordingWindowEnd(const TTaskRecord& task);

// The window of TaskTable[task] (1..TaskCount) as the scheduler records it
// and the task check judges it: padding included, except where the padding of
// two tasks on the same channel would run into each other while their own
// times do not overlap. Such neighbours meet halfway between the first's end
// and the second's start (at the shared instant when one ends as the next
// starts): the stretch between them is the same picture either way, so each
// keeps what it needs, and neither starts late or ends short for it.
struct RecordingWindow {
    TDateTime start;
    TDateTime end;
};
RecordingWindow TaskRecordingWindow(int32_t task);
// The same for entry task of another list, tasks[1..count] (entry 0 unused),
// such as the task table with an edited task in its place.
RecordingWindow TaskRecordingWindowIn(const TTaskRecord* tasks, int32_t count, int32_t task);

// The repeat mask, the record's first reserved byte (offset 305): bit 0
// Monday ... bit 6 Sunday; 0 is a once task. Bit 7 is not a day and is ignored.
inline constexpr uint8_t RepeatDaysMask = 0x7F;
uint8_t RepeatMask(const TTaskRecord& task);
void SetRepeatMask(TTaskRecord& task, uint8_t mask);
