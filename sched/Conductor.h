#pragma once

// The scheduler's recordings as its handlers (the window's buttons, the
// runners' reports, the close) reach them: sched/Scheduler.cpp plans and
// starts, sched/SchedulerHandlers.cpp answers the user. UI thread only.

#include "core/OleDate.h"
#include "core/RecordingPlan.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Recorder;
class TAppRunner;

// How many recordings may run at once (MaxRecordings, within its bounds).
int32_t RecordingLimit();
// The recordings that run, in the order they started.
const std::vector<std::shared_ptr<Recorder>>& RunningRecorders();
// The recording of that row, or nullptr.
std::shared_ptr<Recorder> RecorderOfRow(int32_t row);
// What a recording of that row would claim (its channel and address).
RecordingClaim ClaimOfRow(int32_t row);
// Whether a recording of row may start beside those that run.
StartCheck StartCheckOfRow(int32_t row);
// Starts a recording of row in that window (end FarFuture: by hand); the
// recorder, or nullptr when it ended at once.
std::shared_ptr<Recorder> StartRecorder(int32_t row, TDateTime start, TDateTime end);
// A runner has reported its player's end.
void RunnerReported(TAppRunner* runner);
// The window's recording runner and live-view runner.
TAppRunner* PrimaryRecordingRunner();
TAppRunner* LiveViewRunner();
// Every runner a recording may use (the window's and those beside it).
std::vector<TAppRunner*> RecordingRunners();
// The address the live view plays (empty when none).
const std::string& ViewedChannelUrl();
// A recording of task is about to start: a live view on its unicast port ends first.
void EndViewSharingThePort(int32_t task);
// Signals the power actions that wait for recordings' ends (all of them).
void SignalAllPendingStops();
// The armed wake's instant has come (sched/SchedulerWake.cpp, UI thread).
void SchedulerWakeFired(TDateTime at);
// Whether the task's current window has had all it can have: a journal line
// that Velnaro's end did not cut (a recording, a stop, a missed window). It
// is never started again; a cut one is started again for its rest.
struct TTaskRecord;
bool WindowHadAllItCanHave(const TTaskRecord& task);
// When the scheduler was attached (ms since the epoch; 0: not attached).
int64_t SchedulerRunStartedMs();
// The end of the run: the keep-awake lock is let go.
void ReleaseKeepAwake();
