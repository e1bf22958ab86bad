#pragma once

// The recording scheduler: turns the task table into player processes at the
// right moments, up to MaxRecordings at once. It is the conductor: it plans
// which due task starts now (one player per channel, never two on one
// unicast address, a task beyond the limit when a recording ends), keeps one
// wake pending for the earliest instant of interest (the next start it may
// take, or the earliest end of a timed recording that runs), and hands each
// window to a recorder of its own (sched/Recorder.h), which runs its player,
// watch, healing and parts. The wake timer is watched by the UI thread's
// event loop (sched/WakeWatch.h). At an end the recorder is asked to finish
// (SIGTERM); after at least 3000 ms and the recorder's end the power action
// follows, once, after the last of the timed recordings that ended (unless
// Suspend was pressed or another recording runs).
//
// Everything here runs on the UI thread, except the stop pauses' threads,
// which only wait and hand the power action to the UI thread by a blocking
// queued call.

#include "core/NextEvent.h"
#include "core/OleDate.h"
#include "platform/SleepInhibitor.h"
#include "platform/WakeTimer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAppRunner;

// What the scheduler needs of the main window. TForm1 implements it.
struct TaskOutcome; // sched/TaskOutcome.h

class SchedulerView {
public:
    virtual ~SchedulerView() = default;
    // The status column (4) of a task's row (1-based).
    virtual void ShowTaskStatus(int row, const std::string& text) = 0;
    // The Record/Stop button's caption.
    virtual void ShowRecordCaption(const std::string& caption) = 0;
    // A message that must not hold anything up (later recordings included).
    virtual void TellUser(const std::string& message) = 0;
    // The same with a command for the user to run, shown on a line of its own.
    virtual void TellUserCommand(const std::string& message, const std::string& command)
    {
        TellUser(message + "\r\n" + command);
    }
    // The status cell's tooltip: how the recording went, in figures.
    virtual void ShowTaskTooltip(int /*row*/, const std::string& /*text*/) { }
    // A passed window's outcome: the status cell's words and its tooltip. A
    // view that keeps the facts can say them again in another language.
    virtual void ShowTaskOutcome(int row, const TaskOutcome& outcome);
    // A desktop notification (the tray's message) about a recording.
    virtual void NotifyUser(const std::string& /*title*/, const std::string& /*message*/) { }
    // A failure the platform's error box shows (a task file that cannot be
    // saved before a timed power action).
    virtual void ShowError(const std::string& message) { TellUser(message); }
};

// Status texts, as they stand in every language. After a recording the cell
// reads its outcome: "Done" for done and stopped, and the words of
// OutcomeStatusText (core/Texts: outcome.status.*) for short, failed, missed.
inline constexpr const char* StatusRecording = "Rec";
inline constexpr const char* StatusDone = "Done";

// The pause between a timed close request and the power action, and the
// longest the power action then waits for the recorder to finish its file.
inline constexpr int StopPauseMs = 3000;
inline constexpr int RecorderFinishBoundMs = 300000;

// Connects the scheduler to the window and its two runners (AppRunner1 for
// the first recording, AppRunner2 for live views). The runners' OnTerminated
// handlers stay the owner's: they call RecorderTerminated / ViewerTerminated.
// Recordings beside the first run in runners of the scheduler's own.
void AttachScheduler(SchedulerView* view, TAppRunner* recorder, TAppRunner* viewer);

// The wake timer (start-up): the three steps of WakeTimer.h. The user is told
// once when it cannot wake the computer. Replaces the timer when given one.
void CreateSchedulerWakeTimer(std::unique_ptr<WakeTimer> timer = nullptr);
// Lets go of a view that goes away: as ReleaseScheduler when it is the attached one.
void DetachScheduler(SchedulerView* view);

// Drops the pending wake and the timer itself (close, power-off).
void ReleaseWakeTimer();
bool WakeTimerExists();
WakeTimer* CurrentWakeTimer();

// The keep-awake lock; defaults to logind's idle inhibitor.
void SetSleepInhibitor(std::unique_ptr<SleepInhibitor> inhibitor);
SleepInhibitor* CurrentSleepInhibitor();

// Re-plans the pending wake after any change of the task table. A task whose
// recording window is open while it may start (nothing records, or fewer
// than MaxRecordings on other channels), and that has not had its recording
// in that window, starts at once for the rest of it (a late start);
// otherwise the earliest future window start is armed, or the earliest end
// of a timed recording that runs when that comes first. Windows that passed
// without a recording are reported first (ReportMissedWindows).
void ScheduleNextTask();

// Start-up, before the first ScheduleNextTask: reads the journal, shows each
// task's outcome where its window has a journal line, and reports each
// window that passed without any recording (one "missed" line, once).
void ReportWindowsAtStart();
// The running recordings' tooltips again, in the current language.
void RestateRecordingTooltip();
// Reports, once each, the windows that have passed without any recording:
// a journal line, the status cell, a notification, then TaskWindowClosed.
void ReportMissedWindows();

// Called once for every recording window that has ended (recorded with any
// outcome, or missed), right after its journal line is written.
void TaskWindowClosed(int32_t task);
// Arms the wake for a local date-time.
void ArmWake(TDateTime when);
// Drops the pending wake: nothing of it is taken afterwards.
void CancelWake();
// The instant (ns since the epoch) of a local date-time, with the UTC offset
// in force at that instant (not now): a daylight-saving change between
// arming and firing does not move the wake.
int64_t WakeInstantNs(TDateTime when);

// The main window's handlers, without the window.
void RecordButtonPressed(int row); // Button2: Record / Stop
// Stop while recording, as the button does (the outcome counts it as the
// user's stop): every recording that runs; for the command line too.
void StopRecordingByHand();
// The same for the recording of one row only; false when that row does not record.
bool StopRecordingOfRow(int32_t row);
void ViewButtonPressed(int row); // Button1: View
void SuspendButtonPressed(); // Button6: Suspend
void RecorderTerminated(); // AppRunner1's end report
void ViewerTerminated(); // AppRunner2's end report
void KeepAwakeTick(); // Timer1, every 60000 ms

// Window close, after Closing was set: the live view ends, every recorder
// is asked to finish its file (none is killed unless plainly hung).
void StopPlayersForClose();
// The end of the run: the wake is dropped, the timer released, and any wait
// thread still in its pause does nothing more (a power action pending at
// close is dropped: the user is closing Velnaro, not asking for sleep).
void ReleaseScheduler();

// The task rows have moved while the scheduler may refer to one of them (a
// recording runs, or a wake is armed). Call it from every operation that
// deletes or reorders rows (Delete, Delete old, sorting), BEFORE its
// ScheduleNextTask, with newIndexOfOld[i] = the new 1-based row of the task
// that was at row i (0 when it was deleted), for i = 1..old TaskCount
// (newIndexOfOld[0] is not used). The recorded task keeps being NextTask, so
// "Done" lands on its row; a recorded task that was deleted gets no "Done".
void TaskRowsMoved(const std::vector<int32_t>& newIndexOfOld);

// The recordings that run, in the order they started: row, whether by hand, end.
std::vector<RunningRecording> RunningRecordingList();
// Called (UI thread) whenever a recording starts or ends, for views that
// follow what records (the task list's marks); empty: none.
void SetRecordingsChangedListener(std::function<void()> listener);

// Test support: whether a wake is pending, and how many threads of stop
// pauses exist (a pending wake costs no thread); the runners of the
// recordings beside the first (the scheduler's own).
bool WakePending();
int WaitThreadsAlive();
std::vector<TAppRunner*> SpareRecordingRunnersForTests();
