#pragma once

#include "core/OleDate.h"
#include "core/TaskFile.h"

#include <cstdint>

// The window a task records in: from its start less the StartEarly padding to
// its end plus the EndLate padding (core/Settings.h).
TDateTime RecordingWindowStart(const TTaskRecord& task);
TDateTime RecordingWindowEnd(const TTaskRecord& task);

// The repeat mask, the record's first reserved byte (offset 305): bit 0
// Monday ... bit 6 Sunday; 0 is a once task. Bit 7 is not a day and is ignored.
inline constexpr uint8_t RepeatDaysMask = 0x7F;
uint8_t RepeatMask(const TTaskRecord& task);
void SetRepeatMask(TTaskRecord& task, uint8_t mask);
