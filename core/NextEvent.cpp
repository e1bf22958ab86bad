/*
 * Builds a text of several lines from the running recordings and the task table. Running
 * recordings come first, one line each, with the next task added only if more than one recording
 * may run. With none running, the next task is told along with whether the computer wakes for it.
 * The power action closes the text unless all the recordings told were started by hand.
 */
#include "core/NextEvent.h"

#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/TaskRowName.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"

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

// The line of one running recording: the first says "Velnaro: recording", the others "also".
std::string RecordingLine(const RunningRecording& recording, bool first)
{
    const std::string name = NameOf(recording.task);
    if (recording.byHand)
        return Text(first ? "check.next_recording_by_hand" : "check.also_recording_by_hand", { name });
    // The end of the recording window, not of the task's own times; one started by hand is told
    // without an end.
    const std::string end = FormatLongTime(TaskRecordingWindow(recording.task).end).toStdString();
    return Text(first ? "check.next_recording" : "check.also_recording", { name, end });
}

// The task whose window starts first after now, or 0.
int32_t NextTaskAfter(TDateTime now)
{
    // Tasks count from 1, so 0 is free to mean none.
    int32_t next = 0;
    TDateTime nextStart = FarFuture;
    for (int32_t i = 1; i <= TaskCount; ++i) {
        const TDateTime start = RecordingWindowStart(TaskTable[static_cast<size_t>(i)]);
        // Both comparisons are strict: a window that starts exactly now is not next, and of two
        // equal starts the lower task number wins.
        if (start > now && start < nextStart) {
            nextStart = start;
            next = i;
        }
    }
    return next;
}

std::string NextTaskLine(int32_t next)
{
    const TTaskRecord& task = TaskTable[static_cast<size_t>(next)];
    return Text("check.next_task", { NameOf(next), FormatWeekdayDateTime(task.StartTime).toStdString() });
}

} // namespace

std::string NextEventText(TDateTime now, bool wakeAvailable, const std::vector<RunningRecording>& running)
{
    std::string recordings;
    bool timed = false; // a power action follows timed recordings only
    // A task number outside 1 to TaskCount is passed over, since it would index the table for the
    // name.
    for (const RunningRecording& recording : running)
        if (recording.task >= 1 && recording.task <= TaskCount) {
            recordings += (recordings.empty() ? "" : "\n") + RecordingLine(recording, recordings.empty());
            timed = timed || !recording.byHand;
        }
    const int32_t next = NextTaskAfter(now);
    if (!recordings.empty()) {
        // One recorder: what it records is all there is to tell until it ends.
        if (MaxRecordings > 1 && next != 0)
            recordings += "\n" + NextTaskLine(next);
        return timed ? recordings + "\n" + PowerActionAfter() : recordings;
    }
    if (next == 0)
        return Text("check.next_none");
    return "Velnaro\n" + NextTaskLine(next) + "\n" + Text(wakeAvailable ? "check.next_wakes" : "check.next_no_wake")
        + "\n" + PowerActionAfter();
}
