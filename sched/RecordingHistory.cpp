#include "sched/RecordingHistory.h"

#include "core/OleDate.h"
#include "core/TaskRowName.h"

#include <cmath>
#include <map>
#include <set>

namespace {

std::map<std::string, JournalEntry> windows;
// The task names of those windows: a task by any other name needs no look at
// its times, whose conversion to instants costs a look at the zone files.
std::set<std::string> names;

bool NameKnown(const TTaskRecord& task)
{
    return !names.empty() && names.count(TaskRowName(task.FileName.str())) != 0;
}

// Whole seconds, cut as the journal's ISO 8601 times cut them.
std::string seconds(const QDateTime& when)
{
    return std::to_string(static_cast<int64_t>(std::floor(when.toMSecsSinceEpoch() / 1000.0)));
}

} // namespace

std::string WindowKey(const TTaskRecord& task)
{
    return TaskRowName(task.FileName.str()) + "|" + seconds(FromOleDate(task.StartTime)) + "|"
        + seconds(FromOleDate(task.EndTime));
}

std::string WindowKey(const JournalEntry& entry)
{
    if (!entry.scheduledStart || !entry.scheduledEnd)
        return {};
    return entry.task + "|" + seconds(*entry.scheduledStart) + "|" + seconds(*entry.scheduledEnd);
}

void RememberWindow(const std::string& key, const JournalEntry& entry)
{
    if (!key.empty()) {
        windows[key] = entry;
        // The name is what stands before the two times (it may hold a "|" itself).
        const size_t end = key.rfind('|');
        const size_t start = end == std::string::npos || end == 0 ? std::string::npos : key.rfind('|', end - 1);
        if (start != std::string::npos)
            names.insert(key.substr(0, start));
    }
}

bool WindowHadItsRecording(const TTaskRecord& task)
{
    return NameKnown(task) && windows.count(WindowKey(task)) != 0;
}

std::optional<JournalEntry> WindowJournalEntry(const TTaskRecord& task)
{
    if (!NameKnown(task))
        return std::nullopt;
    const auto found = windows.find(WindowKey(task));
    if (found == windows.end())
        return std::nullopt;
    return found->second;
}

void LoadRecordingHistory()
{
    windows.clear();
    names.clear();
    for (JournalEntry& entry : ReadJournal()) {
        const std::string key = WindowKey(entry);
        RememberWindow(key, entry);
    }
}

void ForgetRecordingHistory()
{
    windows.clear();
    names.clear();
}
