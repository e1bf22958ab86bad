/*
 * Builds the tooltip text for the running recording or, failing that, for the task whose recording
 * window opens soonest after now. It combines the scheduler's state, the task table and the power
 * setting at the moment of the call. Task numbers start at 1 and must lie within TaskCount before
 * they index TaskTable.
 */
#include "core/NextEvent.h"

#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/TaskRowName.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"
#include "sched/SchedulerState.h"

namespace {

std::string PowerActionAfter()
{
    switch (SuspendMode) {
    case 1:
        return Text("check.after_standby");
    case 2:
        return Text("check.after_hibernate");
    case 3:
        return Text("check.after_poweroff");
    default:
        return Text("check.after_none");
    }
}

std::string NameOf(int32_t task)
{
    return TaskRowName(TaskTable[static_cast<size_t>(task)].FileName.str());
}

} // namespace

std::string NextEventText(TDateTime now, bool wakeAvailable)
{
    if (Recording && NextTask >= 1 && NextTask <= TaskCount) {
        // An end this far off marks a recording by hand, which gets neither an end time nor a
        // power action.
        if (NextEnd >= FarFuture)
            return Text("check.next_recording_by_hand", { NameOf(NextTask) });
        const TDateTime end = TaskRecordingWindow(NextTask).end;
        return Text("check.next_recording", { NameOf(NextTask), FormatLongTime(end).toStdString() }) + "\n"
            + PowerActionAfter();
    }
    int32_t next = 0;
    TDateTime nextStart = FarFuture;
    for (int32_t i = 1; i <= TaskCount; ++i) {
        const TDateTime start = RecordingWindowStart(TaskTable[static_cast<size_t>(i)]);
        // Both tests are strict: a window already open is passed over, and of two equal starts the
        // lower task number wins. A NaN start fails them too.
        if (start > now && start < nextStart) {
            nextStart = start;
            next = i;
        }
    }
    if (next == 0)
        return Text("check.next_none");
    const TTaskRecord& task = TaskTable[static_cast<size_t>(next)];
    // Shows the task's own start, not the padded window start it was chosen by.
    const std::string when = FormatWeekdayDateTime(task.StartTime).toStdString();
    return "Velnaro\n" + Text("check.next_task", { NameOf(next), when }) + "\n"
        + Text(wakeAvailable ? "check.next_wakes" : "check.next_no_wake") + "\n" + PowerActionAfter();
}
