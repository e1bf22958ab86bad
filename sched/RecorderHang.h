#pragma once

// A recorder that does not end after a timed stop. The power action waits
// for the recorder to finish its files, up to a bound; a recorder still
// running then is either hung (it has written nothing since it was asked to
// stop) or still finishing a large file. The user is told which, and the
// power action follows only when one is set and the recorder is hung: a
// recorder still writing is never cut off by a sleep or a power-off.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class TAppRunner;

// How long a timed stop waits for the recorder's end (RecorderFinishBoundMs
// unless a test sets a shorter one; 0 puts it back).
int RecorderFinishBound();
void SetRecorderFinishBoundForTests(int ms);

// Bytes in the regular files the process holds open for writing (its
// recordings), or nothing when they cannot be read.
std::optional<uint64_t> BytesInFilesOpenForWriting(pid_t pid);

// Called with every close request to a recorder: remembers what it had
// written. Each recorder (runner) has its own measure.
void NoteRecorderStopRequested(const TAppRunner* recorder);

// After the bound, on the UI thread, with the recorder that still runs (or
// nullptr): true when the power action is to be carried out now. Tells the
// user what was chosen. A recorder other than the one asked to stop (a new
// recording) gives false without a word.
bool PowerActionDespiteRunningRecorder(const TAppRunner* running, const std::string& taskName);

// A recorder asked to stop that makes no progress (its process writes
// nothing, by /proc/PID/io) for this long is hung: it is killed, so that the
// next recording can start. Killing costs nothing then: it writes nothing.
// One that still writes is killed only at RecorderFinishBound.
inline constexpr int HungRecorderKillMs = 20000;
int HungRecorderKillBound();
void SetHungRecorderKillForTests(int ms);

// The bytes the process has written so far (any file, pipe or socket), or
// nothing when they cannot be read.
std::optional<uint64_t> ProcessBytesWritten(pid_t pid);

// Watches a recorder after its close request (UI thread): when it is
// killed, onKilled gets the seconds it was given. Each recorder has a watch
// of its own; a second request replaces its callback. Ends by itself when the
// recorder ends.
void WatchRecorderAfterStop(TAppRunner* recorder, std::function<void(int seconds)> onKilled);
void StopWatchingRecorder(const TAppRunner* recorder);

// At close, after the close requests: waits up to waitMs for the recorders'
// ends (all at once); one that still runs and has written nothing meanwhile
// (it ignores the request) is killed, so that no hung player outlives
// Velnaro. One still finishing its file is left to finish it.
void EndRecordersForClose(const std::vector<TAppRunner*>& recorders, int waitMs);
