#pragma once

#include "core/OleDate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// A length-prefixed string of at most 255 bytes (UTF-8), as stored on disk.
struct ShortString255 {
    uint8_t length;
    char chars[255];

    std::string str() const;
    // Cuts at 255 bytes, never inside a UTF-8 character; the tail is zeroed.
    void assign(const std::string& text);
};

#pragma pack(push, 1)
// One scheduled recording, exactly as it lies in the task file (308 bytes,
// little-endian, no padding).
struct TTaskRecord {
    ShortString255 FileName; // output file as entered
    int32_t FileType; // 1..12, index into the full file-type list
    int32_t Channel; // 1-based position in ChannelTable
    int32_t AudioTrack; // as entered; the player gets AudioTrack - 1
    TDateTime StartTime; // local OLE date
    TDateTime EndTime;
    int32_t VideoCodec; // 0 none, 1..13 a codec, 14 drop the video
    int32_t AudioCodec; // 0 none, 1..9 a codec, 10 drop the audio
    int32_t VideoBitrate; // kbit/s
    int32_t AudioBitrate; // kbit/s
    int32_t AudioChannels;
    uint8_t Deinterlace; // 0 false, anything else true
    uint8_t Reserved[3]; // [0]: the repeat mask (core/TaskWindow.h); the others stay zero
};
#pragma pack(pop)

static_assert(sizeof(TTaskRecord) == 308, "the task file layout is 308 bytes per record");
static_assert(offsetof(TTaskRecord, FileType) == 256);
static_assert(offsetof(TTaskRecord, StartTime) == 268);
static_assert(offsetof(TTaskRecord, EndTime) == 276);
static_assert(offsetof(TTaskRecord, VideoCodec) == 284);
static_assert(offsetof(TTaskRecord, Deinterlace) == 304);
static_assert(offsetof(TTaskRecord, Reserved) == 305);

constexpr int32_t MaxTasks = 999;
// How many foreign or unreadable task files are kept beside the task file.
constexpr int MaxKeptBadTaskFiles = 10;

// The tasks in list order: entries 1..TaskCount (entry 0 is not used).
extern std::array<TTaskRecord, MaxTasks + 1> TaskTable;
extern int32_t TaskCount;

// An input/output error of the task file, with a message for the user.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The data folder's velnaro.dat.
std::string TaskFilePath();

// Fills TaskTable and TaskCount from the task file, and writes nothing: a
// command that only reads leaves every file as it was. A missing or empty
// file gives no tasks. A file that is not a task file (too short for the
// header, or another header; larger than a header and 999 records, which is
// then not read at all; also anything that is not a regular file: a FIFO, a
// device) gives no tasks; the next save moves it to velnaro.dat.bad, and
// earlier bad files move up to velnaro.dat.bad.1, .2, ... (MaxKeptBadTaskFiles
// in all). A folder in its place gives no tasks and stays. The load never
// blocks on a special file. A cut-off last record is dropped and the whole
// tasks before it are kept; the next save first copies the file as it is to
// velnaro.dat.bad. LastTaskFileWarning says what was found.
void LoadTaskFile();

// Replaces the task file atomically with the header and TaskTable[1..TaskCount]:
// the new file replaces the old one only when every byte reached the disk.
// A task file that is a symbolic link is replaced at its target; the link stays.
// Throws EInOutError naming the cause ("No space left on device"); the
// previous file then stays whole. A file in its place
// that is not a task file is moved to velnaro.dat.bad first.
void SaveTaskFile();

// Every change of the task table (add, edit, delete, delete old, sort, a
// change made by the scheduler) ends here: the task file is saved at once, so
// that a crash, a kill or a power cut loses nothing. Throws EInOutError as
// SaveTaskFile does; the table itself stays changed.
void TaskTableChanged();

// What the last LoadTaskFile could not read, or empty.
const std::string& LastTaskFileWarning();

// Whether both times of a task are dates at all (a damaged file may hold NaN,
// infinities or 1e300 there): a task without them is shown blank and never armed.
inline bool TaskTimesUsable(const TTaskRecord& task)
{
    return IsUsableOleDate(task.StartTime) && IsUsableOleDate(task.EndTime);
}

// An all-zero record.
TTaskRecord EmptyTaskRecord();
