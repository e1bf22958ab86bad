/*
 * Works out the time span a task is recorded in, and reads and writes its repeat days.
 * TaskRecordingWindow passes the global task table to TaskRecordingWindowIn, which pads the task's
 * own times and then trims that padding against every other task on the same channel.
 */
#include "core/TaskWindow.h"

#include "core/Settings.h"

#include <algorithm>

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

RecordingWindow TaskRecordingWindow(int32_t task)
{
    return TaskRecordingWindowIn(TaskTable.data(), TaskCount, task);
}

RecordingWindow TaskRecordingWindowIn(const TTaskRecord* tasks, int32_t count, int32_t task)
{
    const TTaskRecord& own = tasks[task];
    RecordingWindow window { RecordingWindowStart(own), RecordingWindowEnd(own) };
    // Without padding the window is the task's own times, which no neighbour could trim, so the
    // scan is skipped.
    if (StartEarly == 0 && EndLate == 0)
        return window;
    // Copies: in the packed table every other record's dates are not 8-byte
    // aligned, and std::min and std::max would bind references to them.
    const TDateTime ownStart = own.StartTime;
    const TDateTime ownEnd = own.EndTime;
    for (int32_t other = 1; other <= count; ++other) {
        const TTaskRecord& next = tasks[other];
        if (other == task || next.Channel != own.Channel)
            continue;
        const TDateTime nextStart = next.StartTime;
        const TDateTime nextEnd = next.EndTime;
        if (nextStart >= ownEnd && window.end > RecordingWindowStart(next)) {
            const TDateTime meeting = (ownEnd + nextStart) / 2;
            // With 300 seconds of padding both ways, an end at 20:00 and a next start at 20:04
            // would overlap from 19:59 to 20:05; both windows meet at 20:02 instead. The max keeps
            // the trim out of the task's own time.
            window.end = std::min(window.end, std::max(ownEnd, meeting));
        }
        if (nextEnd <= ownStart && window.start < RecordingWindowEnd(next)) {
            const TDateTime meeting = (nextEnd + ownStart) / 2;
            window.start = std::max(window.start, std::min(ownStart, meeting));
        }
    }
    return window;
}

uint8_t RepeatMask(const TTaskRecord& task)
{
    return task.Reserved[0] & RepeatDaysMask;
}

void SetRepeatMask(TTaskRecord& task, uint8_t mask)
{
    task.Reserved[0] = mask & RepeatDaysMask;
}
