/*
 * Answers whether a task's window already had its recording, from three linked stores in memory:
 * journal entries by window key, keys whose journal lines were removed, and the task names found
 * in either. A lookup tries the name first and builds the full key only when that name is known.
 * Loading empties the stores and fills them from the journal, then from the file of removed
 * windows. Removing a recording puts its key in that file, then in memory, and only then rewrites
 * the journal. The stores have no lock, so calls from different threads must not overlap.
 */
#include "sched/RecordingHistory.h"

#include "core/OleDate.h"
#include "core/TaskRowName.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <set>

namespace {

// A later entry for the same key replaces the earlier one, so a window remembered before its files
// are scanned ends up with the scan's result.
std::map<std::string, JournalEntry> windows;
// The task names of those windows: a task by any other name needs no look at
// its times, whose conversion to instants costs a look at the zone files.
std::set<std::string> names;
// Windows whose journal lines the user removed: they had their recording.
std::set<std::string> removedWindows;

bool NameKnown(const TTaskRecord& task)
{
    return !names.empty() && names.count(TaskRowName(task.FileName.str())) != 0;
}

// Whole seconds, cut as the journal's ISO 8601 times cut them.
std::string seconds(const QDateTime& when)
{
    // Both kinds of key must agree although the journal drops the milliseconds: 1700000000999 ms
    // and 1700000000000 ms both give 1700000000.
    return std::to_string(static_cast<int64_t>(std::floor(when.toMSecsSinceEpoch() / 1000.0)));
}

} // namespace

std::string WindowKey(const TTaskRecord& task)
{
    // Must give the same text as the overload for journal entries, or a finished window would not
    // be found again: "News|1700000000|1700003600".
    return TaskRowName(task.FileName.str()) + "|" + seconds(FromOleDate(task.StartTime)) + "|"
        + seconds(FromOleDate(task.EndTime));
}

std::string WindowKey(const JournalEntry& entry)
{
    // An entry without both scheduled times, such as a recording by hand, belongs to no window;
    // callers pass over the empty key.
    if (!entry.scheduledStart || !entry.scheduledEnd)
        return {};
    return entry.task + "|" + seconds(*entry.scheduledStart) + "|" + seconds(*entry.scheduledEnd);
}

void RememberWindow(const std::string& key, JournalEntry entry)
{
    if (!key.empty()) {
        windows.insert_or_assign(key, std::move(entry));
        // The name is what stands before the two times (it may hold a "|" itself).
        const size_t end = key.rfind('|');
        // Searched from the end: in "A|B|100|200" the bars found are at 7 and 3, which leaves
        // "A|B". With end at 0, end - 1 would wrap round and search the whole key again.
        const size_t start = end == std::string::npos || end == 0 ? std::string::npos : key.rfind('|', end - 1);
        if (start != std::string::npos)
            names.insert(key.substr(0, start));
    }
}

bool WindowHadItsRecording(const TTaskRecord& task)
{
    if (!NameKnown(task))
        return false;
    const std::string key = WindowKey(task);
    return windows.count(key) != 0 || removedWindows.count(key) != 0;
}

std::optional<JournalEntry> WindowJournalEntry(const TTaskRecord& task)
{
    if (!NameKnown(task))
        return std::nullopt;
    // A removed window is kept as a key alone, so after a reload it counts as recorded yet gives
    // no entry here, unless another line for it is still in the journal.
    const auto found = windows.find(WindowKey(task));
    if (found == windows.end())
        return std::nullopt;
    return found->second;
}

namespace {

std::vector<std::string> readLines(const std::string& path)
{
    std::string bytes;
    std::vector<std::string> lines;
    if (!ReadRegularFile(path, bytes))
        return lines;
    size_t begin = 0;
    while (begin < bytes.size()) {
        size_t end = bytes.find('\n', begin);
        if (end == std::string::npos)
            end = bytes.size();
        // Empty lines are skipped, and a last line without a newline still counts: "a\n\nb" gives
        // "a" and "b".
        if (end > begin)
            lines.push_back(bytes.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

// The name has to be stored too: without it NameKnown would turn the task away before the removed
// keys are looked at.
void rememberRemoved(const std::string& key)
{
    removedWindows.insert(key);
    const size_t end = key.rfind('|');
    const size_t start = end == std::string::npos || end == 0 ? std::string::npos : key.rfind('|', end - 1);
    if (start != std::string::npos)
        names.insert(key.substr(0, start));
}

// Adds a window to the removed ones on disk, the oldest dropped past the bound.
bool storeRemovedWindow(const std::string& journalPath, const std::string& key, std::string* error)
{
    const std::string path = RemovedWindowsPath(journalPath);
    std::deque<std::string> keys;
    // A key already in the file is left out here and appended below, so it becomes the newest and
    // is not stored twice.
    for (std::string& known : readLines(path))
        if (known != key)
            keys.push_back(std::move(known));
    keys.push_back(key);
    while (keys.size() > MaxRemovedWindows)
        keys.pop_front();
    std::string bytes;
    for (const std::string& known : keys)
        bytes.append(known).append("\n");
    if (const int failure = WriteFileAtomically(path, bytes); failure != 0) {
        if (error)
            *error = std::strerror(failure);
        return false;
    }
    return true;
}

} // namespace

std::string RemovedWindowsPath(const std::string& journalPath)
{
    const std::string suffix = ".jsonl";
    std::string base = journalPath;
    // "/d/recordings.jsonl" gives "/d/recordings.removed"; a path with another ending keeps it and
    // gets ".removed" added.
    if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
        base.resize(base.size() - suffix.size());
    return base + ".removed";
}

void LoadRecordingHistory()
{
    windows.clear();
    names.clear();
    removedWindows.clear();
    for (JournalEntry& entry : ReadJournal()) {
        // The key is made in a step of its own because the next one moves the entry away.
        const std::string key = WindowKey(entry);
        RememberWindow(key, std::move(entry));
    }
    for (const std::string& key : readLines(RemovedWindowsPath(JournalPath())))
        rememberRemoved(key);
}

void ForgetRecordingHistory()
{
    windows.clear();
    names.clear();
    removedWindows.clear();
}

bool RemoveJournalRecording(
    const std::string& journalPath, const JournalLine& line, const JournalEntry& entry, std::string* error)
{
    const std::string path = line.file == 0 ? journalPath : journalPath + ".1";
    std::string bytes;
    if (!ReadRegularFile(path, bytes)) {
        if (error)
            *error = "the journal cannot be read";
        return false;
    }
    // Where it was read; else the same line nearest the end (the file was rewritten meanwhile).
    auto lineAt = [&](size_t at) {
        // Only a whole line matches, not the same text inside a longer one. The caller must make
        // sure that at plus the text's length stays within bytes, as both searches below do.
        const bool starts = at == 0 || bytes[at - 1] == '\n';
        const size_t end = at + line.text.size();
        const bool ends = end == bytes.size() || bytes[end] == '\n' || bytes[end] == '\r';
        return starts && ends && bytes.compare(at, line.text.size(), line.text) == 0;
    };
    size_t at = std::string::npos;
    if (line.offset >= 0 && static_cast<size_t>(line.offset) + line.text.size() <= bytes.size()
        && lineAt(static_cast<size_t>(line.offset)))
        at = static_cast<size_t>(line.offset);
    // Runs only when the remembered offset did not match. A hit at 0 ends it, since found - 1
    // would wrap round.
    for (size_t found = bytes.rfind(line.text); at == std::string::npos && found != std::string::npos;
         found = found == 0 ? std::string::npos : bytes.rfind(line.text, found - 1))
        if (lineAt(found))
            at = found;
    if (at == std::string::npos || line.text.empty()) {
        if (error)
            *error = "the recording is no longer in the journal";
        return false;
    }
    // The line's own ending goes with it, be it "\n", "\r\n" or none at the end of the file, so no
    // blank line stays behind.
    size_t end = at + line.text.size();
    if (end < bytes.size() && bytes[end] == '\r')
        ++end;
    if (end < bytes.size() && bytes[end] == '\n')
        ++end;
    // The window first: should the journal then fail, the window is only
    // remembered once more, which changes nothing.
    const std::string key = WindowKey(entry);
    if (!key.empty()) {
        if (!storeRemovedWindow(journalPath, key, error))
            return false;
        rememberRemoved(key);
    }
    bytes.erase(at, end - at);
    if (const int failure = WriteFileAtomically(path, bytes); failure != 0) {
        if (error)
            *error = std::strerror(failure);
        return false;
    }
    return true;
}
