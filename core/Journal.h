#pragma once

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The recordings journal: $XDG_DATA_HOME/Velnaro/recordings.jsonl, one JSON
// object a line. A line is appended when a recording ends, and one for a
// window that passed without any recording ("missed"). The file is kept
// bounded: past JournalRotateBytes it moves to recordings.jsonl.1 (replacing
// the older one) and a new file begins.

inline constexpr int64_t JournalRotateBytes = 1024 * 1024;
// How much of each file is read, from its end: a journal that grew far past
// its bound (rotation refused, another writer) is never read whole; only its
// newest lines count, and the next append rotates it aside.
inline constexpr int64_t JournalReadBytes = 2 * JournalRotateBytes;

struct JournalEntry {
    std::string task; // the grid's name of the task
    std::string file; // the first output file, full path
    std::vector<std::string> files; // every file written, in order
    std::string channel; // the channel's name
    std::string url;
    std::optional<QDateTime> scheduledStart; // none for a recording by hand
    std::optional<QDateTime> scheduledEnd;
    std::optional<QDateTime> started; // none for a missed window
    std::optional<QDateTime> ended;
    int64_t bytes = 0;
    double coveredSeconds = 0;
    int32_t restarts = 0;
    std::string outcome; // done, short, failed, missed, stopped
    std::string reason; // English; empty for done

    bool operator==(const JournalEntry&) const = default;
};

// The journal's path (the data folder is created when missing).
std::string JournalPath();

// One line of JSON (without the line break); date-times in ISO 8601 local time
// with their UTC offset, null where absent.
std::string FormatJournalEntry(const JournalEntry& entry);
// The entry of one line; none when the line is not such an object.
std::optional<JournalEntry> ParseJournalEntry(const std::string& line);

// Appends one line (O_APPEND, flushed to disk), rotating first when the file
// has grown past the bound. False (with the error) when it cannot be written.
bool AppendJournalEntry(const JournalEntry& entry, std::string* error = nullptr);

// Every entry, oldest first: the rotated file, then the current one, each
// read from its end up to JournalReadBytes (a line cut by that bound is left
// out). Lines that do not parse are skipped.
std::vector<JournalEntry> ReadJournal();

// The journal at another path (tests, tools).
bool AppendJournalEntryTo(const std::string& path, const JournalEntry& entry, std::string* error = nullptr);
std::vector<JournalEntry> ReadJournalFrom(const std::string& path);
