#include "core/TaskWindow.h"

#include "core/Settings.h"

namespace {

constexpr double secondsPerDay = 86400.0;

} // namespace

TDateTime RecordingWindowStart(const TTaskRecord& task)
{
    return task.StartTime - StartEarly / secondsPerDay;
}

TDateTime RecordingWindowEnd(const TTaskRecord& task)
{
    return task.EndTime + EndLate / secondsPerDay;
}

uint8_t RepeatMask(const TTaskRecord& task)
{
    return task.Reserved[0] & RepeatDaysMask;
}

void SetRepeatMask(TTaskRecord& task, uint8_t mask)
{
    task.Reserved[0] = mask & RepeatDaysMask;
}
