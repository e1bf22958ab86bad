#pragma once

#include "core/OleDate.h"
#include "core/RunningRecording.h"
#include "core/TaskFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The check of a task before it records: everything that would make its
// recording fail or fall short, each with a plain reason in the user's
// language. The editor's OK, the marks of the task list and `velnaro --check`
// all use it.
//
// Overlaps are judged on the recording windows (padding included; tasks on
// one channel meet halfway, so back-to-back tasks there do not overlap, see
// core/TaskWindow.h), planned as core/RecordingPlan.h says: up to
// MaxRecordings record at once, each channel with one player. A window that
// starts when that many record (or while its channel records) waits and
// starts late, when a recording ends; when that is after its own end it is not
// recorded at all. With a limit of 1, of two overlapping tasks the one whose
// window starts later (at the same start, the lower in the list) waits for
// the other. Two recordings that would open the same unicast UDP address at
// once are a conflict: the later one does not record. A repeating task is
// compared by its next occurrence and by its occurrences on the days of the
// other task's window.
//
// The plan starts from what happens now, where the scheduler tells it: the
// recordings that run hold their places (a task that records is never told it
// waits), and a window that will not be started again (it had its recording,
// a stopped one too, or was missed) holds none.

enum class TaskCheckKind {
    RefusedVideo, // the player cannot write this video codec into this file type
    RefusedAudio,
    OverlapStartsLate, // this task waits for another and starts late
    OverlapNotRecorded, // ... or lies wholly within it
    OverlapDelaysOther, // another task waits for this one
    OverlapHidesOther, // ... or lies wholly within it
    AddressConflict, // it would open the unicast address another recording has open: it does not record
    AddressConflictOther, // another task would open this one's unicast address while it records
    FolderMissing,
    FolderNotWritable,
    DiskSpace, // free space below the estimate of the recordings going there
    ChannelBeyondList,
    ChannelAddressUnplayable, // empty, or would read as a player option
    PlayerNotFound,
    WindowPassed, // a once task whose window has ended
    GuideProgrammeGone, // made for a guide programme that the guide no longer has
    NoWake, // information only: the computer cannot be woken for it
};

struct TaskFinding {
    TaskCheckKind kind;
    bool problem; // false for information (NoWake): shown, never asked about
    int32_t otherTask; // the other task of an overlap (its row), else 0
    std::string text;
};

struct TaskCheckOptions {
    TDateTime now = 0; // 0: OleNow()
    int32_t languageBase = 0; // 0: the interface language (LanguageBase)
    int32_t maxRecordings = 0; // how many record at once; 0: MaxRecordings
    // Whether a timer can wake the computer; unset: one is tried once (the
    // scheduler passes what its own timer can, sched/TaskCheckContext.h).
    std::optional<bool> wakeAvailable;
    // Whether the task's current window had its recording (the journal
    // knows); unset: none had. A once task whose window passed and that had
    // its recording is no problem.
    std::function<bool(const TTaskRecord& task)> hadRecording;
    // Free bytes for a folder; unset: the file system's figure (statvfs).
    std::function<std::optional<int64_t>(const std::string& folder)> freeBytes;
    // The recordings that run now (the scheduler's); each holds its place
    // until its end (by hand: until it is stopped), before any window that waits.
    std::vector<RunningRecording> running;
    // Whether the task's current window will not be started again: it had
    // its recording (or was missed) and Velnaro's end did not cut it. Unless
    // it records now, it takes no place in the plan. Unset: none is.
    std::function<bool(const TTaskRecord& task)> windowDone;
};

// The findings of every task of tasks[1..count] (entry 0 unused; so is
// entry 0 of the result).
std::vector<std::vector<TaskFinding>> CheckTasks(
    const TTaskRecord* tasks, int32_t count, const TaskCheckOptions& options = {});

// The findings of one task, tasks[task], among tasks[1..count].
std::vector<TaskFinding> CheckTask(
    const TTaskRecord* tasks, int32_t count, int32_t task, const TaskCheckOptions& options = {});

// Whether any finding is a problem (information does not count).
bool HasProblem(const std::vector<TaskFinding>& findings);

// The check of the task list TaskTable[1..TaskCount] as `velnaro --check`
// prints it: one line per problem, "<row>: <reason>", in list order, and a
// note (also beginning with its row) that the computer cannot be woken, for
// the next task only. anyProblem is what the exit status tells: notes never
// count.
struct TaskListReport {
    std::vector<std::string> lines;
    // The same findings, each with its row, for `velnaro --check --json`.
    std::vector<std::pair<int32_t, TaskFinding>> findings;
    bool anyProblem = false;
};
TaskListReport CheckStoredTaskList(const TaskCheckOptions& options = {});

// The estimate of the bytes a recording of this length writes: the
// transcoding bit rates where set, else a default for the file type (video
// as received 8 Mbit/s, audio as received 256 kbit/s; FLAC 1 Mbit/s and PCM
// at 48 kHz for each channel).
int64_t EstimatedRecordingBytes(const TTaskRecord& task, double seconds);

// Whether the player program of VLCLocation (the vlc on PATH when empty) is
// there and can be run.
bool PlayerProgramFound();
