/*
 * Builds the options by which the task check judges a table: whether the computer can be woken,
 * which windows had a recording, which are finished and what records now. With the scheduler
 * running, the two history questions are looked up afresh at each call; otherwise both are
 * answered from sets filled in one pass over the journal.
 */
#include "sched/TaskCheckContext.h"

#include "core/Journal.h"
#include "platform/WakeTimer.h"
#include "sched/Conductor.h"
#include "sched/RecordingHistory.h"
#include "sched/RecordingResume.h"
#include "sched/RunningRecordings.h"
#include "sched/Scheduler.h"

#include <memory>
#include <set>

namespace {

// A window that was reported missed had no recording; any other outcome (a stopped one too) had one.
bool Recorded(const JournalEntry& entry)
{
    return entry.outcome != "missed";
}

} // namespace

TaskCheckOptions SchedulerTaskCheckOptions(bool schedulerRuns)
{
    TaskCheckOptions options;
    // Without a wake timer, wakeAvailable keeps its default from TaskCheckOptions.
    if (const WakeTimer* timer = CurrentWakeTimer())
        options.wakeAvailable = timer->WakesSystem();
    if (schedulerRuns) {
        options.hadRecording = [](const TTaskRecord& task) {
            const std::optional<JournalEntry> entry = WindowJournalEntry(task);
            return entry && Recorded(*entry);
        };
        options.windowDone = [](const TTaskRecord& task) { return WindowHadAllItCanHave(task); };
        options.running = RunningRecordings();
        return options;
    }
    // Shared, because the lambdas below outlive this call and must keep the sets alive.
    auto recorded = std::make_shared<std::set<std::string>>();
    auto done = std::make_shared<std::set<std::string>>();
    for (const JournalEntry& entry : ReadJournal())
        if (const std::string key = WindowKey(entry); !key.empty()) {
            // The last line of a window tells.
            if (Recorded(entry))
                recorded->insert(key);
            else
                recorded->erase(key);
            // A window whose last line passes this test is not done, yet it still counts as
            // recorded unless that line says "missed".
            if (CutByVelnarosEnd(entry))
                done->erase(key);
            else
                done->insert(key);
        }
    options.hadRecording = [recorded](const TTaskRecord& task) { return recorded->count(WindowKey(task)) != 0; };
    options.windowDone = [done](const TTaskRecord& task) { return done->count(WindowKey(task)) != 0; };
    return options;
}
