#include "sched/Scheduler.h"

#include "components/AppRun.h"
#include "core/ChannelList.h"
#include "core/Journal.h"
#include "core/Language.h"
#include "core/RefusedPairs.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/TaskRowName.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"
#include "platform/LogindInhibitor.h"
#include "platform/WakeTimer.h"
#include "sched/OutputNames.h"
#include "sched/PartJoin.h"
#include "sched/PlayerCommand.h"
#include "sched/PlayerMessages.h"
#include "sched/PlayerProgram.h"
#include "sched/PowerActions.h"
#include "sched/RecorderHang.h"
#include "sched/RecordingHistory.h"
#include "sched/RecordingResume.h"
#include "sched/RecordingRun.h"
#include "sched/RecordingScan.h"
#include "sched/RecordingWatch.h"
#include "sched/RepeatAdvance.h"
#include "sched/SchedulerState.h"
#include "sched/TaskOutcome.h"
#include "sched/WakeNotice.h"
#include "sched/WakeWatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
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

SchedulerView* view = nullptr;
TAppRunner* recorder = nullptr;
TAppRunner* viewer = nullptr;
std::string viewedUrl; // the channel address the live view plays
QObject* uiContext = nullptr; // on the UI thread: the target of every hand-over
std::unique_ptr<SleepInhibitor> inhibitor;
bool wakeNoticeGiven = false;
// Bumped by ReleaseScheduler: hand-overs of an earlier run do nothing.
std::atomic<uint64_t> schedulerEpoch { 1 };
// Stop pauses in progress (their threads).
std::atomic<int> threadsAlive { 0 };

// The pending wake and the local time it is armed for (UI thread). The event
// loop itself watches the timer: a re-plan or a start by hand disarms it
// before anything of an older arming could be taken.
void onWake(WakeTimer::Event event);
WakeWatch& wakeWatch()
{
    static auto* watch = new WakeWatch(onWake); // lives for the whole process, as uiContext
    return *watch;
}
TDateTime armedFor = 0;

// Timed stops waiting for the recorder's end (UI thread).
std::vector<std::shared_ptr<Signal>> pendingStops;

// The recording in progress (UI thread), and the watch on its files.
std::optional<ActiveRecording> active;
std::unique_ptr<RecordingWatch> watch;
uint64_t restartGenerations = 0;

// Recordings whose files are being scanned, or whose parts are being joined:
// their journal line and the end of their window wait for that. task
// follows moved rows (0: deleted).
struct PendingJoin {
    int32_t task;
    JournalEntry entry;
    std::string reason;
    double windowSeconds;
    QPointer<PartJoin> join;
    QPointer<RecordingScan> scan;
    ActiveRecording recording; // for the scan's judgement
};
std::vector<std::shared_ptr<PendingJoin>> pendingJoins;

// When the scheduler was attached (ms since the epoch).
int64_t runStartedMs = 0;

void requestRecordingEnd(bool byUser);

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

// A live view runs beside a recording that starts, except on the one
// unicast UDP port the recording needs: two players there starve one of
// them, so the view ends first (and its port is free when the recorder binds it).
void endViewSharingThePort(int32_t task)
{
    if (!Viewing || !viewer || !viewer->Running() || task < 1 || task > TaskCount)
        return;
    const int32_t channel = TaskTable[static_cast<size_t>(task)].Channel;
    if (channel < 1 || channel > ChannelCount
        || !ShareOneUnicastPort(viewedUrl, ChannelTable[static_cast<size_t>(channel)].URL))
        return;
    viewer->TerminateProcess(0);
    pollfd ended { viewer->ProcessInfo.ProcessFd, POLLIN, 0 };
    if (ended.fd >= 0)
        ::poll(&ended, 1, 1000);
}

// The step at the wake: a start or a timed stop. Returns, for the stop path,
// what signals the recorder's end.
std::shared_ptr<Signal> wakeStep()
{
    if (!Recording) {
        // A wake left over from a task since deleted, moved or stopped.
        if (NextTask == 0)
            return nullptr;
        endViewSharingThePort(NextTask);
        Recording = true;
        StartRecording(NextTask);
        // The end wake comes right after the player's start, not before it.
        // A start that failed has ended the recording and armed the next
        // task already.
        if (Recording)
            ArmWake(NextEnd);
        return nullptr;
    }
    auto stop = std::make_shared<Signal>();
    if (FindPlayerWindow()) {
        pendingStops.push_back(stop);
        requestRecordingEnd(false);
    } else {
        // Between two parts no player runs: the recording ends now.
        requestRecordingEnd(false);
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

void stopPause(std::shared_ptr<Signal> stop, uint64_t actionsBefore, uint64_t epoch);

// The armed instant has come (or the timer failed), on the UI thread.
void onWake(WakeTimer::Event event)
{
    if (Closing)
        return;
    try {
        if (event == WakeTimer::Event::Failed) {
            // A wait that failed is never taken as the timer firing.
            wakeTimerFailed(armedFor);
            return;
        }
        std::shared_ptr<Signal> stop = wakeStep();
        if (!stop)
            return;
        ++threadsAlive;
        std::thread(stopPause, stop, PowerActionCount(), schedulerEpoch.load()).detach();
    } catch (const std::exception& error) {
        tellUser(error.what());
    }
}

// After a timed stop, on a thread of its own: the power action waits the
// fixed pause and then for the recorder to finish its file (an MP4 is
// rewritten on close), so nothing is cut and the next task's wake is armed
// before the computer sleeps.
void stopPause(std::shared_ptr<Signal> stop, uint64_t actionsBefore, uint64_t epoch)
{
    struct Alive {
        ~Alive() { --threadsAlive; }
    } alive;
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

void finishRecording();

// A start to show: the status cell and the button follow the player's start
// (or, when it fails, come right before the outcome, as they always did).
bool startToShow = false;

void showRecordingStarted()
{
    if (!startToShow)
        return;
    startToShow = false;
    if (view) {
        view->ShowTaskStatus(NextTask, StatusRecording);
        view->ShowRecordCaption(stopCaption());
    }
}

// The output folder of a recording just started, probed once (it costs a
// file's creation and removal, so it follows the player's start). Where no
// player could write, the player just started is withdrawn and the recording
// fails at once, with why, as if none had started: true then.
bool outputFolderRefuses()
{
    ActiveRecording& r = *active;
    if (r.folderProbed)
        return false;
    r.folderProbed = true;
    std::string folder;
    const RecordingCause problem = OutputFolderProblem(r.firstFile, &folder);
    if (problem == RecordingCause::None)
        return false;
    if (recorder)
        recorder->Withdraw();
    r.facts.parts.clear();
    r.noteCause(problem, folder);
    showRecordingStarted(); // then the outcome
    CancelWake();
    finishRecording();
    return true;
}

// Why a task has no stream address to record, or None.
RecordingCause addressProblem(const TTaskRecord& task, std::string* detail)
{
    if (task.Channel < 1 || task.Channel > ChannelCount) {
        *detail = std::to_string(task.Channel);
        return RecordingCause::ChannelMissing;
    }
    if (StreamAddressArgument(task.Channel).empty()) {
        *detail = ChannelTable[static_cast<size_t>(task.Channel)].URL;
        return RecordingCause::NoStreamAddress;
    }
    return RecordingCause::None;
}

void recorderFailedToStart(const std::string& reason)
{
    // A folder no player could write to is the cause that counts (the start
    // is tried before the folder is probed).
    if (active && outputFolderRefuses())
        return;
    // No end report will come: end the recording now, so that the next task
    // is armed and later recordings are not blocked.
    showRecordingStarted();
    tellUser(LangText(MsgRecordingNotStarted, { taskName(NextTask), reason }));
    if (active) {
        active->noteCause(RecordingCause::StartError, reason);
        finishRecording();
        return;
    }
    Recording = false;
    CancelWake();
    if (view)
        view->ShowRecordCaption(recordCaption());
    ScheduleNextTask();
}

RecordingWatch& theWatch()
{
    if (!watch)
        watch = std::make_unique<RecordingWatch>();
    return *watch;
}

bool windowOpen(const ActiveRecording& r, int64_t nowMs)
{
    // A start in the last second of the window would record nothing.
    return r.facts.byHand || nowMs < r.facts.windowEndMs - 1000;
}

void showRecordingTooltip()
{
    if (view && active && NextTask >= 1 && NextTask <= TaskCount)
        view->ShowTaskTooltip(NextTask, active->tooltipNotes() + RecordingTooltip(*active));
}

void onStall(RecordingCause cause);
void startPart();

// What the recording player said about its stream (UI thread).
void onPlayerMessage(PlayerMessage message)
{
    if (!active || active->stopRequested || active->healing || Closing || !FindPlayerWindow())
        return;
    switch (message) {
    case PlayerMessage::ServerRefused:
        // Its "unable to open" follows.
        active->noteCause(RecordingCause::ServerRefused);
        return;
    case PlayerMessage::OpenFailed:
        active->openFailed = true;
        [[fallthrough]];
    case PlayerMessage::InputEnded:
        // A failed try at once: the back-off decides when the next one comes.
        theWatch().Check(NowMs());
        theWatch().Stop();
        onStall(RecordingCause::NoData);
        return;
    case PlayerMessage::None:
        return;
    }
}

// The current part has ended (its player ended, or never started): its last
// figures are taken.
void closePart(int64_t nowMs)
{
    if (active)
        active->endPart(nowMs, theWatch());
    else
        theWatch().Stop();
}

// Starts the next part after the back-off, while the window is open.
void scheduleRestart()
{
    ActiveRecording& r = *active;
    const int delay = r.nextTryDelayMs(NowMs());
    const uint64_t generation = r.restartGeneration = ++restartGenerations;
    QTimer::singleShot(delay, Qt::PreciseTimer, uiContext, [generation] {
        if (!active || active->restartGeneration != generation || active->stopRequested || Closing)
            return;
        // The window has ended, or its task was deleted meanwhile: no new start.
        if (!windowOpen(*active, NowMs()) || NextTask < 1 || NextTask > TaskCount) {
            finishRecording();
            return;
        }
        // A player on a full disk only fills its log: wait for space.
        if (DiskFullAt(active->firstFile)) {
            active->noteCause(RecordingCause::DiskFull);
            scheduleRestart();
            return;
        }
        ++active->restarts;
        startPart();
    });
}

void startPart()
{
    const std::string path = active->beginPart(NowMs());
    const bool retry = active->facts.parts.size() > 1;
    if (!RunRecorder(BuildRecordCommand(NextTask, path)))
        return; // the recording has ended "failed" (recorderFailedToStart)
    showRecordingStarted();
    if (!active)
        return;
    theWatch().Start(active->currentPart()->files, NowMs(), onStall, retry);
    NoteRecordingInProgress(active->inProgressNote(NowMs()));
    showRecordingTooltip();
}

// Nothing written for a while, or a full disk: stop this player and start
// again for the rest of the window.
void onStall(RecordingCause cause)
{
    if (!active)
        return;
    // A recording that has data never reads "no data": its stream stopped.
    if (cause == RecordingCause::NoData && active->anyPartWrote())
        cause = RecordingCause::StreamStopped;
    active->noteCause(cause);
    if (active->stopRequested)
        return;
    // By hand, only a recording that had data is healed: one that never got
    // any ends (there is no window whose rest would be worth the tries).
    if (active->facts.byHand && !active->anyPartWrote()) {
        requestRecordingEnd(false);
        return;
    }
    if (!active->noticeGiven && view && windowOpen(*active, NowMs())) {
        active->noticeGiven = true;
        view->NotifyUser(
            "Velnaro", Text("outcome.notify.retrying", { taskName(NextTask), CauseText(LanguageBase, cause, {}) }));
    }
    active->healing = true;
    if (TAppRunner* player = FindPlayerWindow()) {
        player->SendSignal(SIGTERM);
        const qint64 pid = player->ProcessInfo.ProcessId;
        QTimer::singleShot(RecordingWatch::StalledPlayerKillMs(), uiContext, [pid] {
            if (active && active->healing && recorder && recorder->Running() && recorder->ProcessInfo.ProcessId == pid)
                recorder->TerminateProcess(0);
        });
    } else {
        closePart(NowMs());
        scheduleRestart();
    }
}

// Probes the parts (ffprobe, where installed) and judges the recording.
RecordingJudgement judge(ActiveRecording& r, bool probe)
{
    for (RecordedPart& part : r.facts.parts) {
        if (part.endedMs == 0)
            part.endedMs = NowMs();
        part.bytes = FilesBytes(part.files);
        if (probe && part.bytes > 0) {
            const ProbedFile probed = ProbeMediaFile(part.files.front());
            part.probedSeconds = probed.seconds;
            part.probedVideo = probed.video;
            part.probedAudio = probed.audio;
        }
    }
    return JudgeRecording(r.facts);
}

double windowSeconds(const ActiveRecording& r)
{
    return r.facts.byHand ? 0 : (r.facts.windowEndMs - r.facts.windowStartMs) / 1000.0;
}

// The journal line, then the end of the window.
void closeWindow(int32_t task, const JournalEntry& entry, bool timed)
{
    std::string error;
    if (!AppendJournalEntry(entry, &error))
        tellUser(Text("outcome.journal_failed", { JournalPath(), error }));
    if (timed && task >= 1 && task <= TaskCount)
        TaskWindowClosed(task);
}

void showOutcome(
    int32_t task, const JournalEntry& entry, Outcome outcome, double seconds, const std::string& takenFile = {})
{
    if (!view || task < 1 || task > TaskCount)
        return;
    view->ShowTaskOutcome(task, { entry, outcome, seconds, takenFile });
}

// Empty later parts hold nothing: they go. The rest are joined where that is
// sound; until the join has been checked they stay as they are.
void tidyParts(ActiveRecording& r)
{
    std::vector<RecordedPart> kept;
    for (size_t i = 0; i < r.facts.parts.size(); ++i) {
        RecordedPart& part = r.facts.parts[i];
        if (i > 0 && part.bytes == 0) {
            for (const std::string& f : part.files)
                std::remove(f.c_str());
            continue;
        }
        kept.push_back(part);
    }
    r.facts.parts = kept;
}

bool startJoin(ActiveRecording& r, int32_t task, const JournalEntry& entry, const std::string& reason)
{
    if (r.facts.parts.size() < 2 || !JoinIsSound(r.fileType) || JoinProgram().empty())
        return false;
    std::vector<std::string> parts;
    double seconds = 0;
    for (const RecordedPart& part : r.facts.parts) {
        if (!part.probedSeconds || *part.probedSeconds <= 0)
            return false; // an unplayable part: nothing is joined
        parts.push_back(part.files.front());
        seconds += *part.probedSeconds;
    }
    auto pending
        = std::make_shared<PendingJoin>(PendingJoin { task, entry, reason, windowSeconds(r), nullptr, nullptr, {} });
    auto* join = new PartJoin(parts, seconds, [pending](bool joined, const std::string& error) {
        if (joined) {
            pending->entry.files = { pending->entry.file };
            pending->entry.bytes = FilesBytes(pending->entry.files); // what is kept on disk
        } else {
            pending->entry.reason += (pending->entry.reason.empty() ? "" : "; ") + TextIn(100, "outcome.join_failed");
            (void)error;
        }
        if (view && pending->task >= 1 && pending->task <= TaskCount)
            view->ShowTaskOutcome(
                pending->task, { pending->entry, OutcomeFromName(pending->entry.outcome), pending->windowSeconds, {} });
        std::erase(pendingJoins, pending);
        closeWindow(pending->task, pending->entry, pending->entry.scheduledStart.has_value());
        if (!Recording)
            ClearRecordingNote();
        // A repeating task has moved on only now: arm its next window.
        if (!Recording && !Closing && view)
            ScheduleNextTask();
        if (pending->join)
            pending->join->deleteLater();
    });
    join->moveToThread(uiContext->thread());
    pending->join = join;
    pendingJoins.push_back(pending);
    if (!join->Start()) {
        std::erase(pendingJoins, pending);
        delete join;
        return false;
    }
    return true;
}

// What the scheduler knows beyond the files, said over the judgement.
void settleJudgement(ActiveRecording& r, RecordingJudgement& j, bool closing)
{
    // Nothing (of what was asked) written with a pair the player is known to
    // refuse: that is why.
    if (j.outcome == Outcome::Failed && (r.facts.refusedVideo || r.facts.refusedAudio)) {
        r.noteCause(RecordingCause::CodecRefused);
        j = JudgeRecording(r.facts);
    }
    AddRecorderFacts(r, j, closing);
}

void notifyOutcome(int32_t task, const RecordingJudgement& j)
{
    if (view && j.outcome != Outcome::Done && j.outcome != Outcome::Stopped)
        view->NotifyUser(
            "Velnaro", Text("outcome.notify.outcome", { taskName(task), OutcomeStatusText(j.outcome), j.reason }));
}

// The scan has read the files: the outcome is shown, told, and written down
// (after the join, where there are parts).
void recordingScanned(const std::shared_ptr<PendingJoin>& pending, std::vector<std::vector<MediaScan>> scans)
{
    ActiveRecording& r = pending->recording;
    for (size_t i = 0; i < scans.size() && i < r.facts.parts.size(); ++i)
        if (!scans[i].empty())
            SetPartScans(r.facts.parts[i], std::move(scans[i]));
    RecordingJudgement j = JudgeRecording(r.facts);
    settleJudgement(r, j, false);
    const int32_t task = pending->task;
    JournalEntry entry = RecordingJournalEntry(r, j, pending->entry.ended->toMSecsSinceEpoch());
    if (!r.facts.byHand)
        RememberWindow(WindowKey(r.task), entry);
    showOutcome(task, entry, j.outcome, pending->windowSeconds, r.takenFile);
    notifyOutcome(task, j);
    std::erase(pendingJoins, pending);
    if (pending->scan)
        pending->scan->deleteLater();
    if (!startJoin(r, task, entry, j.reason)) {
        closeWindow(task, entry, !r.facts.byHand);
        if (!Recording)
            ClearRecordingNote();
        if (!Recording && !Closing && view)
            ScheduleNextTask();
    }
}

// Whether the files of a recording are scanned (off the UI thread) before
// its outcome is shown, told and written down.
bool scanWanted(const ActiveRecording& r)
{
    return MediaScanAvailable()
        && std::any_of(r.facts.parts.begin(), r.facts.parts.end(), [](const RecordedPart& p) { return p.bytes > 0; });
}

void startScan(const ActiveRecording& r, int32_t task, const JournalEntry& entry, const RecordingJudgement& j)
{
    std::vector<std::vector<std::string>> files;
    for (const RecordedPart& part : r.facts.parts)
        files.push_back(part.bytes > 0 ? part.files : std::vector<std::string> {});
    auto pending
        = std::make_shared<PendingJoin>(PendingJoin { task, entry, j.reason, windowSeconds(r), nullptr, nullptr, r });
    auto* scan = new RecordingScan(std::move(files),
        [pending](std::vector<std::vector<MediaScan>> scans) { recordingScanned(pending, std::move(scans)); });
    scan->moveToThread(uiContext->thread());
    pending->scan = scan;
    pendingJoins.push_back(pending);
    scan->Start();
}

// The recording has ended: judged, shown, told, written down; then the
// scheduler goes on. closing: Velnaro is closing (nothing is joined or
// scheduled, and ffprobe is not waited for).
void finishRecording(bool closing)
{
    if (!active)
        return;
    ActiveRecording r = std::move(*active);
    active.reset();
    ++restartGenerations;
    theWatch().Stop();
    StopWatchingRecorder();
    const int32_t task = NextTask;
    const int64_t now = NowMs();
    r.facts.refusedVideo = PlayerRefusesVideo(r.fileType, r.task.VideoCodec);
    r.facts.refusedAudio = PlayerRefusesAudio(r.fileType, r.task.AudioCodec);
    SetAskedStreams(r.facts, r.fileType, r.task.VideoCodec, r.task.AudioCodec);
    RecordingJudgement j = judge(r, false);
    // Where the files can be scanned, the scan judges them; else ffprobe's
    // lengths do, here.
    const bool scanning = !closing && scanWanted(r);
    if (!closing && !scanning)
        j = judge(r, true);
    settleJudgement(r, j, closing);
    if (!closing)
        tidyParts(r);
    JournalEntry entry = RecordingJournalEntry(r, j, now);
    if (!r.facts.byHand)
        RememberWindow(WindowKey(r.task), entry);
    if (!closing) {
        Recording = false;
        if (!scanning)
            showOutcome(task, entry, j.outcome, windowSeconds(r), r.takenFile);
        if (view)
            view->ShowRecordCaption(recordCaption());
    }
    // Its journal line stands for it now; a scan's or a join's comes when that ends.
    if (scanning) {
        startScan(r, task, entry, j);
    } else {
        if (!closing)
            notifyOutcome(task, j);
        if (closing || !startJoin(r, task, entry, j.reason)) {
            closeWindow(task, entry, !r.facts.byHand);
            ClearRecordingNote();
        }
    }
    if (closing)
        return;
    // The end wake of a recording that ended early is left alone: it finds
    // nothing recording and nothing armed, or is replaced by the next arming.
    ScheduleNextTask();
    // Only now, with the next wake armed, may a timed stop's power action go on.
    signalPendingStops();
}

void finishRecording()
{
    finishRecording(false);
}

// The stop path and Stop by hand: the player is asked to finish; between two
// parts there is none, and the recording ends at once.
void requestRecordingEnd(bool byUser)
{
    if (active) {
        active->stopRequested = true;
        active->facts.stoppedByUser = active->facts.stoppedByUser || byUser;
        if (!FindPlayerWindow()) {
            finishRecording();
            return;
        }
    }
    RequestRecorderClose();
}

// A window has had its recording, unless Velnaro's own end cut it: then its
// rest is recorded when Velnaro is back inside it.
bool windowHadAllItCanHave(const TTaskRecord& task)
{
    const std::optional<JournalEntry> entry = WindowJournalEntry(task);
    return entry && !CutByVelnarosEnd(*entry);
}

// At start-up: the names of the windows missed meanwhile, told in one notification.
std::vector<std::string>* missedAtStart = nullptr;

// A window that passed without a recording, reported once.
void reportMissed(int32_t task, RecordingCause cause)
{
    const TTaskRecord& record = TaskTable[static_cast<size_t>(task)];
    const JournalEntry entry = MissedJournalEntry(record, CauseText(100, cause, {}));
    RememberWindow(WindowKey(record), entry);
    const std::string reason = CauseText(LanguageBase, cause, {});
    if (view) {
        view->ShowTaskOutcome(task, { entry, Outcome::Missed, 0, {} });
        if (missedAtStart)
            missedAtStart->push_back(taskName(task));
        else
            view->NotifyUser("Velnaro",
                Text("outcome.notify.outcome", { taskName(task), OutcomeStatusText(Outcome::Missed), reason }));
    }
    closeWindow(task, entry, true);
}

} // namespace

void AttachScheduler(SchedulerView* schedulerView, TAppRunner* recordingRunner, TAppRunner* viewRunner)
{
    view = schedulerView;
    recorder = recordingRunner;
    viewer = viewRunner;
    runStartedMs = NowMs();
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
    // A timer replaced while a wake is armed takes that wake over.
    const bool armed = WakePending();
    wakeWatch().SetTimer(std::move(timer));
    if (armed)
        ArmWake(armedFor);
    if (!notice.empty() && !wakeNoticeGiven) {
        wakeNoticeGiven = true;
        if (WakeNoticeDue(notice) && view) {
            const std::string helper = WakeHelperPath();
            view->TellUserCommand(WakeNoticeText(notice),
                WakeNoticeCommand(helper.empty() ? "/usr/libexec/velnaro/velnaro-wake-helper" : helper));
        }
    }
}

void ReleaseWakeTimer()
{
    wakeWatch().SetTimer(nullptr);
}

bool WakeTimerExists()
{
    return wakeWatch().Timer() != nullptr;
}

WakeTimer* CurrentWakeTimer()
{
    return wakeWatch().Timer();
}

void SetSleepInhibitor(std::unique_ptr<SleepInhibitor> replacement)
{
    inhibitor = std::move(replacement);
}

SleepInhibitor* CurrentSleepInhibitor()
{
    if (!inhibitor)
        inhibitor = std::make_unique<LogindInhibitor>(Text("ui.inhibit_why"));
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
    ReportMissedWindows();
    const TDateTime now = OleNow();
    // A window open now (the earliest begun; the lower row on a tie) comes
    // before any future one: it starts at once, for the rest of the window.
    int32_t open = 0;
    int32_t future = 0;
    RecordingWindow openWindow {};
    RecordingWindow futureWindow { FarFuture, FarFuture };
    for (int32_t i = 1; i <= TaskCount; ++i) {
        if (!TaskTimesUsable(TaskTable[i]) || windowHadAllItCanHave(TaskTable[i]))
            continue;
        const RecordingWindow window = TaskRecordingWindow(i);
        if (window.start <= now && now < window.end) {
            if (open == 0 || window.start < openWindow.start) {
                open = i;
                openWindow = window;
            }
        } else if (window.start > now && window.start < futureWindow.start) {
            future = i;
            futureWindow = window;
        }
    }
    NextTask = open > 0 ? open : future;
    if (NextTask > 0) {
        // A start in the past fires at once.
        const RecordingWindow& chosen = open > 0 ? openWindow : futureWindow;
        NextStart = chosen.start;
        NextEnd = chosen.end;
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
    armedFor = when;
    wakeWatch().Arm([when] { return WakeInstantNs(when); });
}

void CancelWake()
{
    wakeWatch().Cancel();
}

void StartRecording(int32_t task)
{
    startToShow = true;
    if (task < 1 || task > TaskCount) {
        if (RunRecorder(BuildRecordCommand(task)))
            showRecordingStarted();
        return;
    }
    ActiveRecording& r = active.emplace();
    r.task = TaskTable[static_cast<size_t>(task)];
    r.fileType = r.task.FileType >= 1 && r.task.FileType <= 12 ? r.task.FileType : 2;
    r.firstFile = ResolveOutputPath(r.task);
    r.facts.byHand = NextEnd >= FarFuture;
    const int64_t now = NowMs();
    if (!r.facts.byHand) {
        r.facts.windowStartMs = FromOleDate(NextStart).toMSecsSinceEpoch();
        r.facts.windowEndMs = FromOleDate(NextEnd).toMSecsSinceEpoch();
        if (now > r.facts.windowStartMs + static_cast<int64_t>(RecordingStartupAllowanceS * 1000))
            r.noteCause(RecordingCause::StartedLate);
        // The rest of a window that Velnaro's end cut: its parts count, and new ones go beside them.
        if (const std::optional<JournalEntry> earlier = WindowJournalEntry(r.task);
            earlier && CutByVelnarosEnd(*earlier))
            r.resumeFrom(*earlier);
    }
    // A task without a stream address starts no player: it fails at once, with why.
    std::string detail;
    if (const RecordingCause problem = addressProblem(r.task, &detail); problem != RecordingCause::None) {
        r.noteCause(problem, detail);
        showRecordingStarted(); // then the outcome
        CancelWake();
        finishRecording();
        return;
    }
    // The player first: everything else of the start (the status cell, the
    // folder probe, the end wake) follows it, so that it starts on the dot.
    startPart();
    if (active)
        outputFolderRefuses();
}

bool RunRecorder(const std::string& command)
{
    if (!recorder) {
        recorderFailedToStart("no process runner");
        return false;
    }
    const bool hidden = PlayerRunsHidden(PlayerUse::Recording);
    if (active)
        active->shown = !hidden;
    recorder->CommandLine = PlayerCommandLine(command);
    recorder->Arguments = PlayerArgv(recorder->CommandLine, PlayerUse::Recording, hidden);
    recorder->OutputFilter = [](std::string_view line) { return ClassifyPlayerMessage(line) != PlayerMessage::None; };
    recorder->OnOutputLine = [](TAppRunner*, const std::string& line) { onPlayerMessage(ClassifyPlayerMessage(line)); };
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
        // A recorder that ignores the request is killed once it is plainly
        // hung, so that later recordings are not held up.
        WatchRecorderAfterStop(player, [](int seconds) {
            if (active)
                active->noteCause(RecordingCause::RecorderHung, std::to_string(seconds));
        });
    }
}

void StopRecordingByHand()
{
    if (Recording)
        requestRecordingEnd(true);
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
        StopRecordingByHand();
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
    // The wake stays armed: a task that comes due records beside the view.
    Viewing = true;
    const int32_t channel = TaskTable[static_cast<size_t>(row)].Channel;
    viewedUrl
        = channel >= 1 && channel <= ChannelCount ? ChannelTable[static_cast<size_t>(channel)].URL : std::string();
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
        requestRecordingEnd(true);
    PerformPowerAction();
}

void RecorderTerminated()
{
    if (Closing)
        return;
    if (!active) {
        Recording = false;
        if (view)
            view->ShowRecordCaption(recordCaption());
        ScheduleNextTask();
        signalPendingStops();
        return;
    }
    const int64_t now = NowMs();
    closePart(now);
    if (active->stopRequested) {
        finishRecording();
        return;
    }
    const uint32_t exitCode = recorder ? recorder->ExitCode : TAppRunner::StillActive;
    const bool healing = active->healing;
    if (active->playerEnded(exitCode) != ActiveRecording::PlayerEnd::TryAgain) {
        finishRecording();
        return;
    }
    // The player ended inside the window without being asked (or after a
    // stall): start again for the rest of it.
    if (!healing && !active->noticeGiven && view && windowOpen(*active, now)) {
        active->noticeGiven = true;
        view->NotifyUser("Velnaro",
            Text("outcome.notify.retrying",
                { taskName(NextTask), CauseText(LanguageBase, active->facts.cause, active->facts.causeDetail) }));
    }
    active->healing = false;
    if (!windowOpen(*active, now)) {
        finishRecording();
        return;
    }
    scheduleRestart();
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

// How long the close waits for a recorder that does not end at once.
constexpr int CloseWaitMs = 700;

void StopPlayersForClose()
{
    if (Viewing && viewer)
        viewer->TerminateProcess(0);
    // Asked to finish, never killed: an MP4 being rewritten would be lost.
    if (Recording)
        RequestRecorderClose();
    // Written down now: Velnaro is going and will not see the player's end.
    // A close is no stop by the user ("Done"): a timed window is started again
    // for its rest when Velnaro comes back inside it.
    if (active) {
        active->stopRequested = true;
        active->facts.stoppedByUser = active->facts.stoppedByUser || active->facts.byHand;
        active->noteCause(RecordingCause::Closed);
        finishRecording(true);
    }
    // Joins still running are cut off: their parts stay, and their lines are
    // written now, saying so.
    const auto joins = std::move(pendingJoins);
    pendingJoins.clear();
    for (const auto& pending : joins) {
        const bool joining = pending->join;
        delete pending->join.data();
        delete pending->scan.data(); // its line is the one judged before the scan
        if (joining)
            pending->entry.reason += (pending->entry.reason.empty() ? "" : "; ") + TextIn(100, "outcome.join_failed");
        closeWindow(pending->task, pending->entry, pending->entry.scheduledStart.has_value());
    }
    ClearRecordingNote();
    // A recorder that ignores the request must not outlive Velnaro hung.
    EndRecorderForClose(recorder, CloseWaitMs);
}

void ReleaseScheduler()
{
    ++schedulerEpoch;
    active.reset();
    // Scans and joins still running are cut off: nothing of them reaches a later run.
    for (const auto& pending : pendingJoins) {
        delete pending->scan.data();
        delete pending->join.data();
    }
    pendingJoins.clear();
    ++restartGenerations;
    if (watch)
        watch->Stop();
    ReleaseWakeTimer();
    signalPendingStops();
    if (inhibitor)
        inhibitor->Release();
    view = nullptr;
    recorder = nullptr;
    viewer = nullptr;
    runStartedMs = 0;
}

void TaskRowsMoved(const std::vector<int32_t>& newIndexOfOld)
{
    const auto moved = [&](int32_t row) {
        return row > 0 && static_cast<size_t>(row) < newIndexOfOld.size() ? newIndexOfOld[static_cast<size_t>(row)]
                                                                          : row;
    };
    NextTask = moved(NextTask);
    for (const auto& pending : pendingJoins)
        pending->task = moved(pending->task);
}

void RestateRecordingTooltip()
{
    showRecordingTooltip();
}

void ReportWindowsAtStart()
{
    // A recording that was running when the last run ended without a word.
    const std::optional<JournalEntry> found = RecoverRecordingNote();
    if (found && view && found->outcome != OutcomeName(Outcome::Done))
        view->NotifyUser("Velnaro",
            Text("outcome.notify.outcome",
                { found->task, OutcomeStatusText(OutcomeFromName(found->outcome)), LocalizedReason(found->reason) }));
    LoadRecordingHistory();
    for (int32_t i = 1; i <= TaskCount; ++i) {
        const std::optional<JournalEntry> entry = WindowJournalEntry(TaskTable[i]);
        if (!entry || !view)
            continue;
        const RecordingWindow window = TaskRecordingWindow(i);
        view->ShowTaskOutcome(
            i, { *entry, OutcomeFromName(entry->outcome), (window.end - window.start) * 86400.0, {} });
    }
    std::vector<std::string> missed;
    missedAtStart = &missed;
    ReportMissedWindows();
    missedAtStart = nullptr;
    if (view && missed.size() == 1) {
        view->NotifyUser("Velnaro",
            Text("outcome.notify.outcome",
                { missed[0], OutcomeStatusText(Outcome::Missed),
                    CauseText(LanguageBase, RecordingCause::NotRunning, {}) }));
    } else if (view && missed.size() > 1) {
        std::string names;
        for (const std::string& name : missed)
            names += (names.empty() ? "" : ", ") + name;
        view->NotifyUser("Velnaro", Text("outcome.notify.missed_many", { std::to_string(missed.size()), names }));
    }
}

void ReportMissedWindows()
{
    // Only a running scheduler reports: a command carried out on the files
    // with no copy running knows nothing of the journal, and would write a
    // "missed" line over every window that passed (recorded ones too).
    if (runStartedMs == 0)
        return;
    const TDateTime now = OleNow();
    for (int32_t i = 1; i <= TaskCount; ++i) {
        if (Recording && i == NextTask)
            continue;
        const RecordingWindow window = TaskRecordingWindow(i);
        if (window.end > now || WindowHadItsRecording(TaskTable[i]))
            continue;
        // While running, only windows that passed during this run are Velnaro's
        // to report (one added already past is left as the user wrote it).
        if (!missedAtStart && FromOleDate(window.end).toMSecsSinceEpoch() < runStartedMs)
            continue;
        reportMissed(i, missedAtStart ? RecordingCause::NotRunning : RecordingCause::PlayerBusy);
    }
}

void TaskWindowClosed(int32_t task)
{
    // The window of TaskTable[task] has ended and its journal line is written:
    // a repeating task moves on to its next occurrence.
    MoveRepeatingTaskOn(task);
}

bool WakePending()
{
    return wakeWatch().Pending();
}

int WaitThreadsAlive()
{
    return threadsAlive;
}

void SchedulerTellUser(const std::string& message)
{
    tellUser(message);
}
