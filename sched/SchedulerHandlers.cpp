// The scheduler's answers to the user and to the runners: Record/Stop, View
// and Suspend, the end reports, the keep-awake tick and the close. With one
// recording at a time (MaxRecordings 1) they behave as the buttons always
// did; with more, Record/Stop and View act on the selected row.

#include "sched/Scheduler.h"

#include "components/AppRun.h"
#include "core/ChannelList.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/StreamAddress.h"
#include "core/TaskFile.h"
#include "core/Texts.h"
#include "sched/Conductor.h"
#include "sched/PlayerCommand.h"
#include "sched/PlayerProgram.h"
#include "sched/PowerActions.h"
#include "sched/Recorder.h"
#include "sched/RecorderHang.h"
#include "sched/RecordingFinish.h"
#include "sched/RecordingResume.h"
#include "sched/SchedulerContext.h"
#include "sched/SchedulerState.h"

namespace {

std::string viewedUrl; // the channel address the live view plays

void tellUser(const std::string& message)
{
    if (SchedulerView* view = AttachedSchedulerView())
        view->TellUser(message);
}

std::string channelUrl(int32_t row)
{
    const int32_t channel = row >= 1 && row <= TaskCount ? TaskTable[static_cast<size_t>(row)].Channel : 0;
    return channel >= 1 && channel <= ChannelCount ? ChannelTable[static_cast<size_t>(channel)].URL : std::string();
}

// With several at once: a row that records stops; any other starts by hand
// beside the others when they let it, or the user is told why not.
void recordOrStopRow(int row)
{
    if (row <= 0 || TaskCount == 0 || row > TaskCount)
        return;
    if (const std::shared_ptr<Recorder> running = RecorderOfRow(row)) {
        running->RequestEnd(true);
        return;
    }
    const StartCheck check = StartCheckOfRow(row);
    const auto nameOf = [](size_t index) {
        const auto& running = RunningRecorders();
        return index < running.size() ? SchedulerTaskName(running[index]->Row()) : std::string();
    };
    switch (check.block) {
    case StartBlock::Limit:
        tellUser(Text("record.limit_reached", { std::to_string(RecordingLimit()) }));
        return;
    case StartBlock::Channel:
        tellUser(Text("record.channel_busy", { nameOf(check.by.front()) }));
        return;
    case StartBlock::Address:
        tellUser(Text("record.address_busy", { nameOf(check.by.front()), channelUrl(row) }));
        return;
    case StartBlock::None:
        break;
    }
    // A live view of this channel, or on its port, gives way to the recording.
    TAppRunner* viewer = LiveViewRunner();
    if (Viewing && viewer && viewer->Running()
        && (viewedUrl == channelUrl(row) || ShareOneUnicastPort(viewedUrl, channelUrl(row))))
        viewer->TerminateProcess(0);
    StartRecorder(row, NextStart, FarFuture);
    ScheduleNextTask();
}

// With several at once: no view of a row whose recording runs visibly, and
// none that would take a running recording's unicast address.
bool viewAllowed(int row)
{
    const std::shared_ptr<Recorder> running = RecorderOfRow(row);
    if (running && DisplayRec)
        return false;
    const std::string key = UnicastAddressKey(channelUrl(row));
    for (const auto& r : RunningRecorders())
        if (UnicastKeysCollide(key, r->Claim().addressKey))
            return false;
    return true;
}

} // namespace

const std::string& ViewedChannelUrl()
{
    return viewedUrl;
}

void StopRecordingByHand()
{
    for (const auto& r : std::vector(RunningRecorders()))
        r->RequestEnd(true);
}

bool StopRecordingOfRow(int32_t row)
{
    const std::shared_ptr<Recorder> running = RecorderOfRow(row);
    if (!running)
        return false;
    running->RequestEnd(true);
    return true;
}

void RecordButtonPressed(int row)
{
    if (RecordingLimit() > 1) {
        recordOrStopRow(row);
        return;
    }
    // Stop stops the running recording whatever row is current, also after
    // the recorded row was deleted (the list may be empty by then).
    if (!Recording && (row <= 0 || TaskCount == 0 || row > TaskCount))
        return;
    if (Recording) {
        // The button reads "Stop": with a live view beside the recording as
        // well, it stops the recording and leaves the view alone. A second
        // recording never starts while the recorder runs.
        StopRecordingByHand();
        return;
    }
    TAppRunner* viewer = LiveViewRunner();
    if (Viewing && viewer)
        viewer->TerminateProcess(0);
    CancelWake();
    NextTask = row;
    NextEnd = FarFuture;
    StartRecorder(row, NextStart, FarFuture);
}

void ViewButtonPressed(int row)
{
    // During a recording only the recorded task's channel may be viewed, and
    // only while that recording runs hidden.
    if (RecordingLimit() == 1 && Recording && (row != NextTask || DisplayRec))
        return;
    TAppRunner* viewer = LiveViewRunner();
    if (row <= 0 || TaskCount == 0 || row > TaskCount || !viewer)
        return;
    if (RecordingLimit() > 1 && !viewAllowed(row))
        return;
    if (Viewing)
        viewer->TerminateProcess(0);
    // The wake stays armed: a task that comes due records beside the view.
    Viewing = true;
    viewedUrl = channelUrl(row);
    viewer->CommandLine = PlayerCommandLine(BuildViewCommand(row));
    viewer->Arguments = PlayerArgv(viewer->CommandLine, PlayerUse::View, false);
    viewer->Environment = PlayerEnvironment(false);
    viewer->InheritEnvironment = false;
    viewer->ParentDeathSignal = SIGTERM;
    if (!viewer->Run()) {
        Viewing = false;
        tellUser(LangText(MsgViewNotStarted, { viewer->LastError }));
        ScheduleNextTask();
    }
}

void SuspendButtonPressed()
{
    TAppRunner* viewer = LiveViewRunner();
    if (Viewing && viewer)
        viewer->TerminateProcess(0);
    StopRecordingByHand();
    PerformPowerAction();
}

void RecorderTerminated()
{
    if (Closing)
        return;
    RunnerReported(PrimaryRecordingRunner());
}

void ViewerTerminated()
{
    if (Closing)
        return;
    Viewing = false;
    ScheduleNextTask();
}

void KeepAwakeTick()
{
    CurrentSleepInhibitor()->EnsureHeld();
}

// How long the close waits for the recorders that do not end at once.
constexpr int CloseWaitMs = 700;

void StopPlayersForClose()
{
    TAppRunner* viewer = LiveViewRunner();
    if (Viewing && viewer)
        viewer->TerminateProcess(0);
    // Each recorder is asked to finish its file (never killed) and its line written now.
    for (const auto& r : std::vector(RunningRecorders()))
        r->CloseForExit();
    // Joins still running are cut off: their parts stay, and their lines are
    // written now, saying so.
    CutFinishesForClose();
    ClearRecordingNote();
    // A recorder that ignores the request must not outlive Velnaro hung.
    EndRecordersForClose(RecordingRunners(), CloseWaitMs);
}
