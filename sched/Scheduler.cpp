#include "sched/Scheduler.h"

#include "components/AppRun.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/TaskRowName.h"
#include "platform/LogindInhibitor.h"
#include "platform/WakeTimer.h"
#include "sched/PlayerCommand.h"
#include "sched/PlayerProgram.h"
#include "sched/PowerActions.h"
#include "sched/RecorderHang.h"
#include "sched/SchedulerState.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

// An eventfd that one side signals once and the other polls.
struct Signal {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~Signal() { ::close(fd); }
    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    void raise() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
    // Waits until raised or the time is up; true when raised.
    bool wait(int timeoutMs) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p { fd, POLLIN, 0 };
            const int n = ::poll(&p, 1, timeoutMs < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, left.count())));
            if (n > 0)
                return true;
            if (n == 0)
                return false;
            if (errno != EINTR)
                return false;
        }
    }
};

// One per arming: CancelWake raises it and marks it cancelled.
struct WaitHandle {
    Signal cancel;
    bool cancelled = false; // under waitLock
    uint64_t arming = 0; // which arming it waits for (see currentArming)
};

SchedulerView* view = nullptr;
TAppRunner* recorder = nullptr;
TAppRunner* viewer = nullptr;
QObject* uiContext = nullptr; // on the UI thread: the target of every hand-over
std::unique_ptr<SleepInhibitor> inhibitor;
bool wakeNoticeGiven = false;
// Bumped by ReleaseScheduler: hand-overs of an earlier run do nothing.
std::atomic<uint64_t> schedulerEpoch { 1 };
// Bumped by every CancelWake (and so every ArmWake), on the UI thread. A wait
// thread that has woken can no longer be cancelled, but its hand-over may
// wait behind other work of the UI thread: if the wake was cancelled or
// replaced meanwhile (a re-plan, a start by hand), the hand-over does nothing,
// so it can neither start the task planned since nor stop a new recording.
uint64_t currentArming = 0;
std::atomic<int> threadsAlive { 0 };

// The only lock: the timer and the pair WaitThreadRunning / WaitThread.
std::mutex waitLock;
std::unique_ptr<WakeTimer> wakeTimer;
bool WaitThreadRunning = false;
std::shared_ptr<WaitHandle> WaitThread;

// Timed stops waiting for the recorder's end (UI thread).
std::vector<std::shared_ptr<Signal>> pendingStops;

void tellUser(const std::string& message)
{
    if (view)
        view->TellUser(message);
}

std::string recordCaption()
{
    return GetLangString(LanguageBase + 7);
}

std::string stopCaption()
{
    return GetLangString(LanguageBase + 80);
}

std::string taskName(int32_t task)
{
    if (task < 1 || task > TaskCount)
        return {};
    return TaskRowName(TaskTable[task].FileName.str());
}

// Runs a step on the UI thread while the calling (wait) thread blocks.
template <typename Step> void handOver(uint64_t epoch, Step&& step)
{
    if (!uiContext)
        return;
    QMetaObject::invokeMethod(
        uiContext,
        [&] {
            if (epoch != schedulerEpoch || Closing)
                return;
            try {
                step();
            } catch (const std::exception& error) {
                tellUser(error.what());
            }
        },
        Qt::BlockingQueuedConnection);
}

void signalPendingStops()
{
    for (const auto& stop : pendingStops)
        stop->raise();
    pendingStops.clear();
}

// The wait thread's step at the wake, on the UI thread. Returns, for the stop
// path, what signals the recorder's end.
std::shared_ptr<Signal> wakeStep()
{
    if (!Recording) {
        // A wake left over from a task since deleted, moved or stopped.
        if (NextTask == 0)
            return nullptr;
        Recording = true;
        ArmWake(NextEnd);
        StartRecording(NextTask);
        return nullptr;
    }
    auto stop = std::make_shared<Signal>();
    if (FindPlayerWindow()) {
        RequestRecorderClose();
        pendingStops.push_back(stop);
    } else {
        stop->raise();
    }
    return stop;
}

// The timer could not be waited on (the wake helper went away): a fresh
// timer takes over the same instant.
void wakeTimerFailed(TDateTime when)
{
    ReleaseWakeTimer();
    CreateSchedulerWakeTimer();
    ArmWake(when);
}

void recorderFailedToStart(const std::string& reason)
{
    // No end report will come: leave the recording state now, so that the
    // next task is armed and later recordings are not blocked.
    Recording = false;
    CancelWake();
    const int32_t task = NextTask;
    if (view) {
        if (task >= 1 && task <= TaskCount)
            view->ShowTaskStatus(task, StatusFailed);
        view->ShowRecordCaption(recordCaption());
    }
    tellUser(LangText(MsgRecordingNotStarted, { taskName(task), reason }));
    ScheduleNextTask();
}

} // namespace

void WakeThreadProc(std::shared_ptr<WaitHandle> handle, TDateTime when, uint64_t epoch);

void AttachScheduler(SchedulerView* schedulerView, TAppRunner* recordingRunner, TAppRunner* viewRunner)
{
    view = schedulerView;
    recorder = recordingRunner;
    viewer = viewRunner;
    if (!uiContext)
        uiContext = new QObject; // lives for the whole process: late hand-overs find it
    if (QCoreApplication::instance())
        uiContext->moveToThread(QCoreApplication::instance()->thread());
}

void DetachScheduler(SchedulerView* schedulerView)
{
    if (view == schedulerView && view)
        ReleaseScheduler();
}

void CreateSchedulerWakeTimer(std::unique_ptr<WakeTimer> timer)
{
    std::string notice;
    if (!timer)
        timer = CreateWakeTimer(&notice);
    {
        std::lock_guard<std::mutex> lock(waitLock);
        wakeTimer = std::move(timer);
    }
    if (!notice.empty() && !wakeNoticeGiven) {
        wakeNoticeGiven = true;
        const std::string helper = WakeHelperPath();
        tellUser(LangText(
            MsgNoWakeFromSleep, { notice, helper.empty() ? "/usr/libexec/velnaro/velnaro-wake-helper" : helper }));
    }
}

void ReleaseWakeTimer()
{
    CancelWake();
    std::lock_guard<std::mutex> lock(waitLock);
    wakeTimer.reset();
}

bool WakeTimerExists()
{
    std::lock_guard<std::mutex> lock(waitLock);
    return wakeTimer != nullptr;
}

WakeTimer* CurrentWakeTimer()
{
    std::lock_guard<std::mutex> lock(waitLock);
    return wakeTimer.get();
}

void SetSleepInhibitor(std::unique_ptr<SleepInhibitor> replacement)
{
    inhibitor = std::move(replacement);
}

SleepInhibitor* CurrentSleepInhibitor()
{
    if (!inhibitor)
        inhibitor = std::make_unique<LogindInhibitor>();
    return inhibitor.get();
}

int64_t WakeInstantNs(TDateTime when)
{
    // QDateTime in local time applies the offset in force at that instant.
    return FromOleDate(when).toMSecsSinceEpoch() * 1000000LL;
}

void ScheduleNextTask()
{
    // The recorded task keeps NextTask, NextEnd and its end wake.
    if (Recording)
        return;
    const TDateTime now = OleNow();
    TDateTime best = FarFuture;
    NextTask = 0;
    for (int32_t i = 1; i <= TaskCount; ++i) {
        const TDateTime start = TaskTable[i].StartTime;
        if (start > now && start < best && TaskTimesUsable(TaskTable[i])) {
            best = start;
            NextTask = i;
        }
    }
    if (NextTask > 0) {
        NextStart = TaskTable[NextTask].StartTime;
        NextEnd = TaskTable[NextTask].EndTime;
    } else {
        NextStart = 0;
        NextEnd = 0;
    }
    // Without a future start a pending wake is left alone: it finds
    // NextTask 0 when it fires and does nothing.
    if (NextStart > 0)
        ArmWake(NextStart);
}

void ArmWake(TDateTime when)
{
    CancelWake();
    auto handle = std::make_shared<WaitHandle>();
    handle->arming = currentArming;
    const uint64_t epoch = schedulerEpoch;
    {
        std::lock_guard<std::mutex> lock(waitLock);
        if (!wakeTimer)
            return;
        wakeTimer->Arm(WakeInstantNs(when));
        WaitThread = handle;
        WaitThreadRunning = true;
    }
    ++threadsAlive;
    std::thread(WakeThreadProc, handle, when, epoch).detach();
}

void CancelWake()
{
    ++currentArming;
    std::lock_guard<std::mutex> lock(waitLock);
    // The thread is never killed: it sees the signal and ends by itself.
    if (WaitThreadRunning) {
        WaitThread->cancelled = true;
        WaitThread->cancel.raise();
        WaitThread.reset();
        WaitThreadRunning = false;
    }
    if (wakeTimer)
        wakeTimer->Disarm();
}

void WakeThreadProc(std::shared_ptr<WaitHandle> handle, TDateTime when, uint64_t epoch)
{
    struct Alive {
        ~Alive() { --threadsAlive; }
    } alive;

    for (;;) {
        int timerFd = -1;
        {
            std::lock_guard<std::mutex> lock(waitLock);
            if (handle->cancelled)
                return;
            if (wakeTimer)
                timerFd = wakeTimer->EventFd();
        }
        pollfd fds[2] = { { handle->cancel.fd, POLLIN, 0 }, { timerFd, POLLIN, 0 } };
        const int ready = ::poll(fds, timerFd >= 0 ? 2 : 1, -1);
        bool failed = ready < 0 && errno != EINTR;
        if (ready < 0 && !failed)
            continue;

        std::unique_lock<std::mutex> lock(waitLock);
        if (handle->cancelled)
            return;
        if (!failed && !(fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            continue;
        WakeTimer::Event event = failed || !wakeTimer ? WakeTimer::Event::Failed : wakeTimer->TakeEvent();
        if (event == WakeTimer::Event::Nothing)
            continue;
        if (event == WakeTimer::Event::ClockChanged) {
            // The clock was set or the computer resumed: the same local time
            // may be another instant now. Recompute and arm again.
            wakeTimer->Arm(WakeInstantNs(when));
            continue;
        }
        // From here on no CancelWake can end this thread: it owns itself.
        WaitThreadRunning = false;
        WaitThread.reset();
        lock.unlock();
        if (event == WakeTimer::Event::Failed) {
            // A wait that failed is never taken as the timer firing.
            handOver(epoch, [when, arming = handle->arming] {
                if (arming == currentArming)
                    wakeTimerFailed(when);
            });
            return;
        }
        break;
    }

    std::shared_ptr<Signal> stop;
    uint64_t actionsBefore = 0;
    handOver(epoch, [&stop, &actionsBefore, arming = handle->arming] {
        if (arming != currentArming)
            return;
        stop = wakeStep();
        actionsBefore = PowerActionCount();
    });
    if (!stop)
        return;
    // The power action waits the fixed pause and then for the recorder to
    // finish its file (an MP4 is rewritten on close), so nothing is cut and
    // the next task's wake is armed before the computer sleeps.
    std::this_thread::sleep_for(std::chrono::milliseconds(StopPauseMs));
    stop->wait(RecorderFinishBound());
    handOver(epoch, [actionsBefore] {
        // Not when Suspend was pressed meanwhile (the computer has slept and
        // woken since: sleeping again now could cut the task it woke for),
        // and not while a new recording runs. A recorder that is still
        // running after the bound is judged (and the user told) apart.
        if (PowerActionCount() != actionsBefore)
            return;
        if (Recording && !PowerActionDespiteRunningRecorder(FindPlayerWindow(), taskName(NextTask)))
            return;
        // A task file that cannot be saved stops the power action, in the error box.
        try {
            PerformPowerAction();
        } catch (const EInOutError& error) {
            if (view)
                view->ShowError(error.what());
        }
    });
}

void StartRecording(int32_t task)
{
    if (view) {
        view->ShowTaskStatus(NextTask, StatusRecording);
        view->ShowRecordCaption(stopCaption());
    }
    const std::string command = BuildRecordCommand(task);
    RunRecorder(command);
}

bool RunRecorder(const std::string& command)
{
    if (!recorder) {
        recorderFailedToStart("no process runner");
        return false;
    }
    const bool hidden = PlayerRunsHidden(PlayerUse::Recording);
    recorder->CommandLine = PlayerCommandLine(command);
    recorder->Arguments = PlayerArgv(recorder->CommandLine, PlayerUse::Recording, hidden);
    recorder->Environment = PlayerEnvironment(hidden);
    recorder->InheritEnvironment = false;
    recorder->ParentDeathSignal = SIGTERM;
    if (recorder->Run())
        return true;
    recorderFailedToStart(recorder->LastError.empty() ? "the player cannot be started" : recorder->LastError);
    return false;
}

TAppRunner* FindPlayerWindow()
{
    if (recorder && Recording && recorder->Running())
        return recorder;
    return nullptr;
}

void RequestRecorderClose()
{
    if (TAppRunner* player = FindPlayerWindow()) {
        NoteRecorderStopRequested(player);
        player->SendSignal(SIGTERM);
    }
}

void RecordButtonPressed(int row)
{
    // Stop stops the running recording whatever row is current, also after
    // the recorded row was deleted (the list may be empty by then).
    if (!Recording && (row <= 0 || TaskCount == 0 || row > TaskCount))
        return;
    if (Recording) {
        // The button reads "Stop": with a live view beside the recording as
        // well, it stops the recording and leaves the view alone. A second
        // recording never starts while the recorder runs.
        RequestRecorderClose();
        return;
    }
    if (Viewing && viewer)
        viewer->TerminateProcess(0);
    CancelWake();
    NextTask = row;
    NextEnd = FarFuture;
    Recording = true;
    StartRecording(NextTask);
}

void ViewButtonPressed(int row)
{
    // During a recording only the recorded task's channel may be viewed, and
    // only while that recording runs hidden.
    if (Recording && (row != NextTask || DisplayRec))
        return;
    if (row <= 0 || TaskCount == 0 || row > TaskCount || !viewer)
        return;
    if (Viewing)
        viewer->TerminateProcess(0);
    if (!Recording)
        CancelWake();
    Viewing = true;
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
    if (Viewing && viewer)
        viewer->TerminateProcess(0);
    if (Recording)
        RequestRecorderClose();
    PerformPowerAction();
}

void RecorderTerminated()
{
    if (Closing)
        return;
    Recording = false;
    if (view) {
        if (NextTask >= 1 && NextTask <= TaskCount)
            view->ShowTaskStatus(NextTask, StatusDone);
        view->ShowRecordCaption(recordCaption());
    }
    ScheduleNextTask();
    // Only now, with the next wake armed, may a timed stop's power action go on.
    signalPendingStops();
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

void StopPlayersForClose()
{
    if (Viewing && viewer)
        viewer->TerminateProcess(0);
    // Asked to finish, never killed: an MP4 being rewritten would be lost.
    if (Recording)
        RequestRecorderClose();
}

void ReleaseScheduler()
{
    ++schedulerEpoch;
    ReleaseWakeTimer();
    signalPendingStops();
    if (inhibitor)
        inhibitor->Release();
    view = nullptr;
    recorder = nullptr;
    viewer = nullptr;
}

void TaskRowsMoved(const std::vector<int32_t>& newIndexOfOld)
{
    if (NextTask > 0 && static_cast<size_t>(NextTask) < newIndexOfOld.size())
        NextTask = newIndexOfOld[static_cast<size_t>(NextTask)];
}

bool WakePending()
{
    std::lock_guard<std::mutex> lock(waitLock);
    return WaitThreadRunning;
}

int WaitThreadsAlive()
{
    return threadsAlive;
}

void SchedulerTellUser(const std::string& message)
{
    tellUser(message);
}
