#include "sched/Scheduler.h"

#include "components/AppRun.h"
#include "core/ChannelList.h"
#include "core/Journal.h"
#include "core/Language.h"
#include "core/RecordingPlan.h"
#include "core/Settings.h"
#include "core/StreamAddress.h"
#include "core/TaskFile.h"
#include "core/TaskRowName.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"
#include "platform/WakeTimer.h"
#include "sched/Conductor.h"
#include "sched/LateTurn.h"
#include "sched/PlayerCommand.h"
#include "sched/PlayerProgram.h"
#include "sched/PowerActions.h"
#include "sched/PowerAfterRecordings.h"
#include "sched/Recorder.h"
#include "sched/RecorderHang.h"
#include "sched/RecordingFinish.h"
#include "sched/RecordingHistory.h"
#include "sched/RecordingResume.h"
#include "sched/RecordingWatch.h"
#include "sched/SchedulerContext.h"
#include "sched/SchedulerState.h"
#include "sched/TaskOutcome.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <optional>
#include <poll.h>

namespace {

SchedulerView* view = nullptr;
TAppRunner* recorder = nullptr; // the window's recording runner: the first recorder's
TAppRunner* viewer = nullptr;
QObject* uiContext = nullptr; // on the UI thread: the target of every hand-over
// The next start the scheduler may take (its task 0: none), apart from the
// recordings that run: NextTask, NextStart and NextEnd while nothing records.
struct ArmedStart {
    int32_t task = 0;
    TDateTime start = 0;
    TDateTime end = 0;
};
ArmedStart armed;

// The recordings that run, in the order they started (UI thread).
std::vector<std::shared_ptr<Recorder>> recorders;
// Runners of the recordings beyond the first (the first has the window's).
std::vector<std::unique_ptr<TAppRunner>> spareRunners;

// Timed stops whose power action waits for their recorder's end (UI thread).
struct PendingStop {
    std::weak_ptr<Recorder> recorder;
    std::shared_ptr<StopSignal> ended;
};
std::vector<PendingStop> pendingStops;
// Timed stops whose pause has not yet decided: only the last one decides.
int pausesUndecided = 0;

// When the scheduler was attached (ms since the epoch).
int64_t runStartedMs = 0;

// Told whenever a recording starts or ends.
std::function<void()> recordingsChanged;

void tellUser(const std::string& message)
{
    if (view)
        view->TellUser(message);
}

// The window-facing state follows the recordings: Recording while any runs;
// NextTask, NextStart and NextEnd name the one that started first.
void publishState()
{
    Recording = !recorders.empty();
    if (!recorders.empty()) {
        NextTask = recorders.front()->Row();
        NextStart = recorders.front()->Start();
        NextEnd = recorders.front()->End();
    }
    if (recordingsChanged)
        recordingsChanged();
}

std::vector<const RecordingClaim*> runningClaims()
{
    std::vector<const RecordingClaim*> claims;
    for (const auto& r : recorders)
        claims.push_back(&r->Claim());
    return claims;
}

// Signals the power actions waiting for this recorder's end (all: nullptr).
void signalPendingStops(const Recorder* ended)
{
    std::erase_if(pendingStops, [ended](const PendingStop& stop) {
        const std::shared_ptr<Recorder> r = stop.recorder.lock();
        if (ended && r && r.get() != ended)
            return false;
        stop.ended->Raise();
        return true;
    });
}

// A free runner: the window's for the first recording, one of its own for each beside it.
TAppRunner* freeRunner()
{
    const auto inUse = [](const TAppRunner* runner) {
        return std::any_of(
            recorders.begin(), recorders.end(), [runner](const auto& r) { return r->Runner() == runner; });
    };
    if (recorder && !inUse(recorder))
        return recorder;
    for (const auto& spare : spareRunners)
        if (!inUse(spare.get()) && !spare->Running())
            return spare.get();
    auto spare = std::make_unique<TAppRunner>();
    spare->setObjectName(QStringLiteral("AppRunner1.%1").arg(spareRunners.size() + 1));
    spare->OnTerminated = [](TAppRunner* ended) {
        if (Closing)
            return;
        try {
            RunnerReported(ended);
        } catch (const std::exception& error) {
            tellUser(error.what());
        }
    };
    spareRunners.push_back(std::move(spare));
    return spareRunners.back().get();
}

class Conductor : public RecorderOwner {
public:
    void RecorderLeaving(Recorder& ended, bool closing) override
    {
        // At close the recordings stay as they are: Velnaro is going.
        if (closing)
            return;
        std::erase_if(recorders, [&ended](const auto& r) { return r.get() == &ended; });
        publishState();
    }
    void RecorderEnded(Recorder& ended) override
    {
        // The windows open now waited for it (and the others): a turn that comes too late says so.
        NoteOpenWindowsWaiting();
        // "Stop" stays while another recording runs (a limit lowered meanwhile).
        if (view)
            view->ShowRecordCaption(Recording ? StopCaption() : RecordCaption());
        // The end wake of a recording that ended early is left alone: it finds
        // nothing recording and nothing armed, or is replaced by the next arming.
        ScheduleNextTask();
        // Only now, with the next wake armed, may a timed stop's power action go on.
        signalPendingStops(&ended);
    }
};
Conductor conductor;

// A live view runs beside a recording that starts, except on the one
// unicast UDP port the recording needs: two players there starve one of
// them, so the view ends first (and its port is free when the recorder binds it).
} // namespace

void EndViewSharingThePort(int32_t task)
{
    if (!Viewing || !viewer || !viewer->Running() || task < 1 || task > TaskCount)
        return;
    const int32_t channel = TaskTable[static_cast<size_t>(task)].Channel;
    if (channel < 1 || channel > ChannelCount
        || !ShareOneUnicastPort(ViewedChannelUrl(), ChannelTable[static_cast<size_t>(channel)].URL))
        return;
    viewer->TerminateProcess(0);
    pollfd ended { viewer->ProcessInfo.ProcessFd, POLLIN, 0 };
    if (ended.fd >= 0)
        ::poll(&ended, 1, 1000);
}

namespace {

// Arms the one wake for the earliest instant of interest: the armed start,
// or the end of a timed recording that runs. Without either, a pending wake
// is left alone: it finds nothing to do when it fires.
void armNextWake()
{
    std::optional<TDateTime> earliest;
    if (armed.task > 0)
        earliest = armed.start;
    for (const auto& r : recorders)
        if (!r->Ended() && !r->ByHand() && !r->endWakeTaken && (!earliest || r->End() < *earliest))
            earliest = r->End();
    if (earliest)
        ArmWake(*earliest);
}

// The power action after a timed stop: once the pause is over and this
// recorder has ended, and only when nothing else records (the last of the
// recordings that asked for one brings it).
void decidePowerAction(const std::weak_ptr<Recorder>& stopped, bool actedMeanwhile)
{
    // Another timed stop is still in its pause: it decides (the pause comes
    // after the last of the close requests).
    if (--pausesUndecided > 0)
        return;
    // Not when Suspend was pressed meanwhile (the computer has slept and
    // woken since: sleeping again now could cut the task it woke for).
    if (actedMeanwhile)
        return;
    const std::shared_ptr<Recorder> mine = stopped.lock();
    const bool mineRuns = mine && std::find(recorders.begin(), recorders.end(), mine) != recorders.end();
    for (const auto& r : recorders)
        if (r != mine)
            return;
    // A recorder that is still running after the bound is judged (and the user told) apart.
    if (mineRuns && !PowerActionDespiteRunningRecorder(mine->FindPlayerWindow(), SchedulerTaskName(mine->Row())))
        return;
    // A task file that cannot be saved stops the power action, in the error box.
    try {
        PerformPowerAction();
    } catch (const EInOutError& error) {
        if (view)
            view->ShowError(error.what());
    }
}

// The stop path of a timed recording: the player is asked to finish, and the
// power action waits for its end.
void timedStop(const std::shared_ptr<Recorder>& r)
{
    auto ended = std::make_shared<StopSignal>();
    if (r->FindPlayerWindow()) {
        pendingStops.push_back({ r, ended });
        r->RequestEnd(false);
    } else {
        // Between two parts no player runs: the recording ends now.
        r->RequestEnd(false);
        ended->Raise();
    }
    std::weak_ptr<Recorder> weak = r;
    ++pausesUndecided;
    PausePowerAction(ended, [weak](bool actedMeanwhile) { decidePowerAction(weak, actedMeanwhile); });
}

// A recording that would open a running one's unicast address does not
// start: its window fails at once, saying why, and the other stays whole.
void failForAddress(int32_t row, TDateTime start, TDateTime end)
{
    const int32_t channel = TaskTable[static_cast<size_t>(row)].Channel;
    const std::string address
        = channel >= 1 && channel <= ChannelCount ? ChannelTable[static_cast<size_t>(channel)].URL : std::string();
    auto r = std::make_shared<Recorder>(conductor, nullptr, row, start, end);
    r->FailAtOnce(RecordingCause::AddressInUse, address);
}

// The armed start has come: it starts when the recordings that run let it.
// Beyond the limit, or while its channel records, it waits: it starts when a
// recording ends (late, and its outcome says so).
void startArmed()
{
    const ArmedStart start = armed;
    if (start.task < 1 || start.task > TaskCount) {
        // A row out of the list starts no recording: the player says why.
        if (start.task != 0 && recorders.empty()) {
            armed = {};
            if (StartRecorder(start.task, start.start, start.end) && RecordingLimit() == 1)
                ArmWake(start.end);
        }
        return;
    }
    const StartCheck check = WhyNotStart(ClaimOfRow(start.task), runningClaims(), RecordingLimit());
    if (check.block == StartBlock::Channel || check.block == StartBlock::Limit)
        return;
    armed = {};
    // Too late into its window for a player to record anything: it is missed, and the next one planned.
    if (MissTurnTooLate(start.task, start.start, start.end)) {
        ScheduleNextTask();
        return;
    }
    if (check.block == StartBlock::Address) {
        failForAddress(start.task, start.start, start.end);
        return;
    }
    EndViewSharingThePort(start.task);
    // The end wake comes right after the player's start, not before it. A
    // start that failed has ended the recording and armed the next task already.
    if (StartRecorder(start.task, start.start, start.end) && RecordingLimit() == 1)
        ArmWake(start.end);
}

// The armed instant has come (or the timer failed), on the UI thread: the
// timed recordings whose end it is are stopped first (that frees their
// channel and their place), then the armed start is taken.
void wakeFired(TDateTime at)
{
    try {
        const auto running = recorders;
        for (const auto& r : running)
            if (!r->Ended() && !r->ByHand() && !r->endWakeTaken && r->End() <= at) {
                r->endWakeTaken = true;
                timedStop(r);
            }
        if (armed.task != 0 && armed.start <= at)
            startArmed();
        // With several at once the next instant is armed now; with one, the
        // recording's end was armed at its start, and after a stop the next
        // start is armed when the player has ended.
        if (RecordingLimit() > 1)
            ScheduleNextTask();
    } catch (const std::exception& error) {
        tellUser(error.what());
    }
}

} // namespace

// A window has had its recording, unless Velnaro's own end cut it: then its
// rest is recorded when Velnaro is back inside it.
bool WindowHadAllItCanHave(const TTaskRecord& task)
{
    const std::optional<JournalEntry> entry = WindowJournalEntry(task);
    return entry && !CutByVelnarosEnd(*entry);
}

// Starts a recorder for row in its window; the recorder, or nullptr when it
// did not start (it has ended at once).
std::shared_ptr<Recorder> StartRecorder(int32_t row, TDateTime start, TDateTime end)
{
    auto r = std::make_shared<Recorder>(conductor, freeRunner(), row, start, end);
    recorders.push_back(r);
    publishState();
    r->StartRecording();
    return r->Ended() ? nullptr : r;
}

void RunnerReported(TAppRunner* runner)
{
    for (const auto& r : std::vector(recorders))
        if (r->Runner() == runner && !r->Ended()) {
            r->RunnerEnded();
            return;
        }
    // An end report of no recording (a runner's process left over).
    if (recorders.empty()) {
        Recording = false;
        if (view)
            view->ShowRecordCaption(RecordCaption());
        ScheduleNextTask();
        signalPendingStops(nullptr);
    }
}

SchedulerView* AttachedSchedulerView()
{
    return view;
}

QObject* SchedulerUiContext()
{
    return uiContext;
}

std::string SchedulerTaskName(int32_t task)
{
    if (task < 1 || task > TaskCount)
        return {};
    return TaskRowName(TaskTable[task].FileName.str());
}

std::string RecordCaption()
{
    return GetLangString(LanguageBase + 7);
}

std::string StopCaption()
{
    return GetLangString(LanguageBase + 80);
}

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
    SetPowerPauseContext(uiContext);
}

void DetachScheduler(SchedulerView* schedulerView)
{
    if (view == schedulerView && view)
        ReleaseScheduler();
}

int32_t RecordingLimit()
{
    return std::clamp<int32_t>(MaxRecordings, 1, MaxRecordingsLimit);
}

const std::vector<std::shared_ptr<Recorder>>& RunningRecorders()
{
    return recorders;
}

std::shared_ptr<Recorder> RecorderOfRow(int32_t row)
{
    for (const auto& r : recorders)
        if (r->Row() == row && !r->Ended())
            return r;
    return nullptr;
}

RecordingClaim ClaimOfRow(int32_t row)
{
    RecordingClaim claim;
    claim.row = row;
    if (row >= 1 && row <= TaskCount) {
        claim.channel = TaskTable[static_cast<size_t>(row)].Channel;
        claim.addressKey = ChannelUnicastKey(claim.channel);
    }
    return claim;
}

StartCheck StartCheckOfRow(int32_t row)
{
    return WhyNotStart(ClaimOfRow(row), runningClaims(), RecordingLimit());
}

TAppRunner* PrimaryRecordingRunner()
{
    return recorder;
}

TAppRunner* LiveViewRunner()
{
    return viewer;
}

std::vector<TAppRunner*> RecordingRunners()
{
    std::vector<TAppRunner*> runners;
    if (recorder)
        runners.push_back(recorder);
    for (const auto& spare : spareRunners)
        runners.push_back(spare.get());
    return runners;
}

void SignalAllPendingStops()
{
    signalPendingStops(nullptr);
}

void ScheduleNextTask()
{
    const int32_t limit = RecordingLimit();
    // One at a time: the recorded task keeps NextTask, NextEnd and its end wake.
    if (Recording && limit == 1)
        return;
    ReportMissedWindows();
    const TDateTime now = OleNow();
    const std::vector<const RecordingClaim*> claims = runningClaims();
    // A window open now (the earliest begun; the lower row on a tie) comes
    // before any future one: it starts at once, for the rest of the window.
    // One that must wait (its channel records, or the limit is reached)
    // starts when a recording ends.
    int32_t open = 0;
    int32_t future = 0;
    RecordingWindow openWindow {};
    RecordingWindow futureWindow { FarFuture, FarFuture };
    for (int32_t i = 1; i <= TaskCount; ++i) {
        if (!TaskTimesUsable(TaskTable[i]) || WindowHadAllItCanHave(TaskTable[i]) || RecorderOfRow(i))
            continue;
        const RecordingWindow window = TaskRecordingWindow(i);
        if (window.start <= now && now < window.end) {
            if (!claims.empty()) {
                const StartBlock block = WhyNotStart(ClaimOfRow(i), claims, limit).block;
                if (block == StartBlock::Channel || block == StartBlock::Limit) {
                    NoteWindowWaiting(TaskTable[i], FromOleDate(window.end).toMSecsSinceEpoch());
                    continue;
                }
            }
            if (open == 0 || window.start < openWindow.start) {
                open = i;
                openWindow = window;
            }
        } else if (window.start > now && window.start < futureWindow.start) {
            future = i;
            futureWindow = window;
        }
    }
    armed.task = open > 0 ? open : future;
    // A start in the past fires at once.
    const RecordingWindow& chosen = open > 0 ? openWindow : futureWindow;
    armed.start = armed.task > 0 ? chosen.start : 0;
    armed.end = armed.task > 0 ? chosen.end : 0;
    if (!Recording) {
        NextTask = armed.task;
        NextStart = armed.start;
        NextEnd = armed.end;
    }
    armNextWake();
}

void ReleaseScheduler()
{
    DropPowerPauses();
    pausesUndecided = 0;
    for (const auto& r : recorders)
        r->Release();
    recorders.clear();
    ForgetRecordingNotes();
    ForgetWaitingWindows();
    // Scans and joins still running are cut off: nothing of them reaches a later run.
    DropFinishes();
    ReleaseWakeTimer();
    signalPendingStops(nullptr);
    ReleaseKeepAwake();
    // A player still finishing its file at close goes on without its runner.
    spareRunners.clear();
    armed = {};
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
    armed.task = moved(armed.task);
    for (const auto& r : recorders)
        r->SetRow(moved(r->Row()));
    FinishesRowsMoved(moved);
}

void RestateRecordingTooltip()
{
    for (const auto& r : recorders)
        r->ShowTooltip();
}

std::vector<RunningRecording> RunningRecordingList()
{
    std::vector<RunningRecording> running;
    for (const auto& r : recorders)
        if (!r->Ended() && r->Row() >= 1)
            running.push_back({ r->Row(), r->ByHand(), r->End() });
    return running;
}

int WaitThreadsAlive()
{
    return PowerPausesAlive();
}

std::vector<TAppRunner*> SpareRecordingRunnersForTests()
{
    std::vector<TAppRunner*> runners;
    for (const auto& spare : spareRunners)
        runners.push_back(spare.get());
    return runners;
}

void SchedulerWakeFired(TDateTime at)
{
    wakeFired(at);
}

int64_t SchedulerRunStartedMs()
{
    return runStartedMs;
}

void SetRecordingsChangedListener(std::function<void()> listener)
{
    recordingsChanged = std::move(listener);
}

void SchedulerTellUser(const std::string& message)
{
    tellUser(message);
}
