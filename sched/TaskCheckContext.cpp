#include "sched/TaskCheckContext.h"

#include "core/Journal.h"
#include "platform/WakeTimer.h"
#include "sched/RecordingHistory.h"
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
    if (const WakeTimer* timer = CurrentWakeTimer())
        options.wakeAvailable = timer->WakesSystem();
    if (schedulerRuns) {
        options.hadRecording = [](const TTaskRecord& task) {
            const std::optional<JournalEntry> entry = WindowJournalEntry(task);
            return entry && Recorded(*entry);
        };
        return options;
    }
    auto recorded = std::make_shared<std::set<std::string>>();
    for (const JournalEntry& entry : ReadJournal())
        if (const std::string key = WindowKey(entry); !key.empty()) {
            if (Recorded(entry))
                recorded->insert(key);
            else
                recorded->erase(key); // the last line of a window tells
        }
    options.hadRecording = [recorded](const TTaskRecord& task) { return recorded->count(WindowKey(task)) != 0; };
    return options;
}
