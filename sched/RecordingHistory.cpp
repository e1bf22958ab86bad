#include "sched/RecordingHistory.h"

#include "core/OleDate.h"
#include "core/TaskRowName.h"

#include <cmath>
#include <map>

namespace {

std::map<std::string, JournalEntry> windows;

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
    if (!key.empty())
        windows[key] = entry;
}

bool WindowHadItsRecording(const TTaskRecord& task)
{
    return windows.count(WindowKey(task)) != 0;
}

std::optional<JournalEntry> WindowJournalEntry(const TTaskRecord& task)
{
    const auto found = windows.find(WindowKey(task));
    if (found == windows.end())
        return std::nullopt;
    return found->second;
}

void LoadRecordingHistory()
{
    windows.clear();
    for (JournalEntry& entry : ReadJournal()) {
        const std::string key = WindowKey(entry);
        RememberWindow(key, entry);
    }
}

void ForgetRecordingHistory()
{
    windows.clear();
}
