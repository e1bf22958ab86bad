#include "sched/Recorder.h"

#include "components/AppRun.h"
#include "core/ChannelList.h"
#include "core/Journal.h"
#include "core/Language.h"
#include "core/StreamAddress.h"
#include "core/TaskFile.h"
#include "core/Texts.h"
#include "sched/OutputNames.h"
#include "sched/PlayerCommand.h"
#include "sched/PlayerProgram.h"
#include "sched/PowerActions.h"
#include "sched/RecorderHang.h"
#include "sched/RecordingFinish.h"
#include "sched/RecordingHistory.h"
#include "sched/RecordingResume.h"
#include "sched/RecordingWatch.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerContext.h"
#include "sched/SchedulerState.h"

#include <QTimer>

#include <csignal>

namespace {

uint64_t lastRecorderId = 0;

bool windowOpen(const ActiveRecording& r, int64_t nowMs)
{
    // A start in the last second of the window would record nothing.
    return r.facts.byHand || nowMs < r.facts.windowEndMs - 1000;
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

} // namespace

Recorder::Recorder(RecorderOwner& owner, TAppRunner* runner, int32_t row, TDateTime start, TDateTime end)
    : m_owner(owner)
    , m_runner(runner)
    , m_row(row)
    , m_start(start)
    , m_end(end)
    , m_id(++lastRecorderId)
{
    m_claim.row = row;
    if (row >= 1 && row <= TaskCount) {
        m_claim.channel = TaskTable[static_cast<size_t>(row)].Channel;
        m_claim.addressKey = ChannelUnicastKey(m_claim.channel);
    }
}

Recorder::~Recorder()
{
    Release();
}

void Recorder::showRecordingStarted()
{
    if (!m_startToShow)
        return;
    m_startToShow = false;
    if (SchedulerView* view = AttachedSchedulerView()) {
        view->ShowTaskStatus(m_row, StatusRecording);
        view->ShowRecordCaption(StopCaption());
    }
}

// The output folder of a recording just started, probed once (it costs a
// file's creation and removal, so it follows the player's start). Where no
// player could write, the player just started is withdrawn and the recording
// fails at once, with why, as if none had started: true then.
bool Recorder::outputFolderRefuses()
{
    ActiveRecording& r = *m_active;
    if (r.folderProbed)
        return false;
    r.folderProbed = true;
    std::string folder;
    const RecordingCause problem = OutputFolderProblem(r.firstFile, &folder);
    if (problem == RecordingCause::None)
        return false;
    if (m_runner)
        m_runner->Withdraw();
    r.facts.parts.clear();
    r.noteCause(problem, folder);
    showRecordingStarted(); // then the outcome
    CancelWake();
    finish(false);
    return true;
}

void Recorder::failedToStart(const std::string& reason)
{
    // A folder no player could write to is the cause that counts (the start
    // is tried before the folder is probed).
    if (m_active && outputFolderRefuses())
        return;
    // No end report will come: end the recording now, so that the next task
    // is armed and later recordings are not blocked.
    showRecordingStarted();
    SchedulerTellUser(LangText(MsgRecordingNotStarted, { SchedulerTaskName(m_row), reason }));
    if (m_active)
        m_active->noteCause(RecordingCause::StartError, reason);
    else
        CancelWake();
    finish(false);
}

RecordingWatch& Recorder::watch()
{
    if (!m_watch)
        m_watch = std::make_unique<RecordingWatch>();
    return *m_watch;
}

void Recorder::ShowTooltip()
{
    SchedulerView* view = AttachedSchedulerView();
    if (view && m_active && m_row >= 1 && m_row <= TaskCount)
        view->ShowTaskTooltip(m_row, m_active->tooltipNotes() + RecordingTooltip(*m_active));
}

// What the recording player said about its stream (UI thread).
void Recorder::onPlayerMessage(PlayerMessage message)
{
    if (!m_active || m_active->stopRequested || m_active->healing || Closing || !FindPlayerWindow())
        return;
    switch (message) {
    case PlayerMessage::ServerRefused:
        // Its "unable to open" follows.
        m_active->noteCause(RecordingCause::ServerRefused);
        return;
    case PlayerMessage::OpenFailed:
        m_active->openFailed = true;
        [[fallthrough]];
    case PlayerMessage::InputEnded:
        // A failed try at once: the back-off decides when the next one comes.
        watch().Check(NowMs());
        watch().Stop();
        onStall(RecordingCause::NoData);
        return;
    case PlayerMessage::ReadAsFallback:
        m_active->readAsFallback = true;
        [[fallthrough]];
    case PlayerMessage::NotAStream:
        // Told only if this try then writes nothing (onStall).
        if (RecordedPart* part = m_active->currentPart())
            part->playerFoundNoStream = true;
        return;
    case PlayerMessage::StreamFound:
        if (const RecordedPart* part = m_active->currentPart();
            part && m_active->wantsFreshProbe(NowMs(), FilesBytes(part->files)) && windowOpen(*m_active, NowMs()))
            probeAfresh();
        return;
    case PlayerMessage::None:
        return;
    }
}

// The current part has ended (its player ended, or never started): its last
// figures are taken.
void Recorder::closePart(int64_t nowMs)
{
    if (m_active)
        m_active->endPart(nowMs, watch());
    else
        watch().Stop();
}

// Starts the next part after the back-off, while the window is open.
void Recorder::scheduleRestart()
{
    ActiveRecording& r = *m_active;
    int delay = r.nextTryDelayMs(NowMs());
    // The stream is there now: no back-off.
    if (r.freshProbeNext)
        delay = 0;
    const uint64_t generation = r.restartGeneration = ++m_restartGenerations;
    std::weak_ptr<Recorder> weak = weak_from_this();
    QTimer::singleShot(delay, Qt::PreciseTimer, SchedulerUiContext(), [weak, generation] {
        const std::shared_ptr<Recorder> self = weak.lock();
        if (!self || self->m_released)
            return;
        std::optional<ActiveRecording>& active = self->m_active;
        if (!active || active->restartGeneration != generation || active->stopRequested || Closing)
            return;
        // The window has ended, or its task was deleted meanwhile: no new start.
        if (!windowOpen(*active, NowMs()) || self->m_row < 1 || self->m_row > TaskCount) {
            self->finish(false);
            return;
        }
        // A player on a full disk only fills its log: wait for space.
        if (DiskFullAt(active->firstFile)) {
            active->noteCause(RecordingCause::DiskFull);
            self->scheduleRestart();
            return;
        }
        ++active->restarts;
        self->startPart();
    });
}

void Recorder::startPart()
{
    const std::string path = m_active->beginPart(NowMs());
    const bool retry = m_active->facts.parts.size() > 1;
    if (!runRecorder(BuildRecordCommand(m_row, path)))
        return; // the recording has ended "failed" (failedToStart)
    showRecordingStarted();
    if (!m_active)
        return;
    std::weak_ptr<Recorder> weak = weak_from_this();
    watch().Start(
        m_active->currentPart()->files, NowMs(),
        [weak](RecordingCause cause) {
            if (const std::shared_ptr<Recorder> self = weak.lock())
                self->onStall(cause);
        },
        retry);
    NoteRecordingInProgress(m_id, m_active->inProgressNote(NowMs()));
    ShowTooltip();
}

// Nothing written for a while, or a full disk: stop this player and start
// again for the rest of the window.
void Recorder::onStall(RecordingCause cause)
{
    if (!m_active)
        return;
    if (const RecordedPart* part = m_active->currentPart())
        cause = FailedTryCause(*part, FilesBytes(part->files), cause);
    // A recording that has data never reads "no data": its stream stopped.
    if (cause == RecordingCause::NoData && m_active->anyPartWrote())
        cause = RecordingCause::StreamStopped;
    m_active->noteCause(cause);
    if (m_active->stopRequested)
        return;
    // By hand, only a recording that had data is healed: one that never got
    // any ends (there is no window whose rest would be worth the tries).
    if (m_active->facts.byHand && !m_active->anyPartWrote()) {
        RequestEnd(false);
        return;
    }
    SchedulerView* view = AttachedSchedulerView();
    if (!m_active->noticeGiven && view && windowOpen(*m_active, NowMs())) {
        m_active->noticeGiven = true;
        view->NotifyUser("Velnaro",
            Text("outcome.notify.retrying", { SchedulerTaskName(m_row), CauseText(LanguageBase, cause, {}) }));
    }
    stopForNextTry();
}

// The channel's stream has come to a player that reads it as MPEG-PS (it fell
// back on that for the garbage before): a new player at once, which probes
// the stream as it is now. No notice: the new start costs the window about
// half a second of the stream, the misread would have cost all of it.
void Recorder::probeAfresh()
{
    watch().Stop();
    m_active->noteCause(RecordingCause::NotAStream);
    m_active->freshProbeNext = true;
    ++m_active->freshProbes;
    stopForNextTry();
}

// Asks the current player to end, and starts the next try when it has
// (RunnerEnded); one that does not end is killed after a bound.
void Recorder::stopForNextTry()
{
    m_active->healing = true;
    if (TAppRunner* player = FindPlayerWindow()) {
        player->SendSignal(SIGTERM);
        const qint64 pid = player->ProcessInfo.ProcessId;
        std::weak_ptr<Recorder> weak = weak_from_this();
        QTimer::singleShot(RecordingWatch::StalledPlayerKillMs(), SchedulerUiContext(), [weak, pid] {
            const std::shared_ptr<Recorder> self = weak.lock();
            if (!self || self->m_released || !self->m_active || !self->m_active->healing)
                return;
            TAppRunner* runner = self->m_runner;
            if (runner && runner->Running() && runner->ProcessInfo.ProcessId == pid)
                runner->TerminateProcess(0);
        });
    } else {
        closePart(NowMs());
        scheduleRestart();
    }
}

void Recorder::StartRecording()
{
    m_startToShow = true;
    if (m_row < 1 || m_row > TaskCount) {
        if (runRecorder(BuildRecordCommand(m_row)))
            showRecordingStarted();
        return;
    }
    ActiveRecording& r = m_active.emplace();
    r.task = TaskTable[static_cast<size_t>(m_row)];
    r.fileType = r.task.FileType >= 1 && r.task.FileType <= 12 ? r.task.FileType : 2;
    r.firstFile = ResolveOutputPath(r.task);
    r.facts.byHand = ByHand();
    const int64_t now = NowMs();
    if (!r.facts.byHand) {
        r.facts.windowStartMs = FromOleDate(m_start).toMSecsSinceEpoch();
        r.facts.windowEndMs = FromOleDate(m_end).toMSecsSinceEpoch();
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
        finish(false);
        return;
    }
    // The player first: everything else of the start (the status cell, the
    // folder probe, the end wake) follows it, so that it starts on the dot.
    startPart();
    if (m_active)
        outputFolderRefuses();
}

void Recorder::FailAtOnce(RecordingCause cause, const std::string& detail)
{
    ActiveRecording& r = m_active.emplace();
    r.task = TaskTable[static_cast<size_t>(m_row)];
    r.fileType = r.task.FileType >= 1 && r.task.FileType <= 12 ? r.task.FileType : 2;
    r.firstFile = ResolveOutputPath(r.task);
    r.facts.byHand = ByHand();
    if (!r.facts.byHand) {
        r.facts.windowStartMs = FromOleDate(m_start).toMSecsSinceEpoch();
        r.facts.windowEndMs = FromOleDate(m_end).toMSecsSinceEpoch();
    }
    r.noteCause(cause, detail);
    finish(false);
}

bool Recorder::runRecorder(const std::string& command)
{
    if (!m_runner) {
        failedToStart("no process runner");
        return false;
    }
    const bool hidden = PlayerRunsHidden(PlayerUse::Recording);
    if (m_active)
        m_active->shown = !hidden;
    m_runner->CommandLine = PlayerCommandLine(command);
    m_runner->Arguments = PlayerArgv(m_runner->CommandLine, PlayerUse::Recording, hidden);
    m_runner->OutputFilter = [](std::string_view line) { return ClassifyPlayerMessage(line) != PlayerMessage::None; };
    std::weak_ptr<Recorder> weak = weak_from_this();
    m_runner->OnOutputLine = [weak](TAppRunner*, const std::string& line) {
        if (const std::shared_ptr<Recorder> self = weak.lock(); self && !self->m_released)
            self->onPlayerMessage(ClassifyPlayerMessage(line));
    };
    m_runner->Environment = PlayerEnvironment(hidden);
    m_runner->InheritEnvironment = false;
    m_runner->ParentDeathSignal = SIGTERM;
    if (m_runner->Run())
        return true;
    failedToStart(m_runner->LastError.empty() ? "the player cannot be started" : m_runner->LastError);
    return false;
}

TAppRunner* Recorder::FindPlayerWindow() const
{
    if (m_runner && !m_ended && !m_released && m_runner->Running())
        return m_runner;
    return nullptr;
}

void Recorder::RequestRecorderClose()
{
    TAppRunner* player = FindPlayerWindow();
    if (!player)
        return;
    NoteRecorderStopRequested(player);
    player->SendSignal(SIGTERM);
    // A recorder that ignores the request is killed once it is plainly
    // hung, so that later recordings are not held up.
    std::weak_ptr<Recorder> weak = weak_from_this();
    WatchRecorderAfterStop(player, [weak](int seconds) {
        if (const std::shared_ptr<Recorder> self = weak.lock(); self && self->m_active)
            self->m_active->noteCause(RecordingCause::RecorderHung, std::to_string(seconds));
    });
}

void Recorder::RequestEnd(bool byUser)
{
    if (m_active) {
        m_active->stopRequested = true;
        m_active->facts.stoppedByUser = m_active->facts.stoppedByUser || byUser;
        if (!FindPlayerWindow()) {
            finish(false);
            return;
        }
    }
    RequestRecorderClose();
}

void Recorder::RunnerEnded()
{
    if (m_ended || m_released)
        return;
    if (!m_active) {
        finish(false);
        return;
    }
    const int64_t now = NowMs();
    closePart(now);
    if (m_active->stopRequested) {
        finish(false);
        return;
    }
    const uint32_t exitCode = m_runner ? m_runner->ExitCode : TAppRunner::StillActive;
    const bool healing = m_active->healing;
    if (m_active->playerEnded(exitCode) != ActiveRecording::PlayerEnd::TryAgain) {
        finish(false);
        return;
    }
    // The player ended inside the window without being asked (or after a
    // stall): start again for the rest of it.
    SchedulerView* view = AttachedSchedulerView();
    if (!healing && !m_active->noticeGiven && view && windowOpen(*m_active, now)) {
        m_active->noticeGiven = true;
        view->NotifyUser("Velnaro",
            Text("outcome.notify.retrying",
                { SchedulerTaskName(m_row),
                    CauseText(LanguageBase, m_active->facts.cause, m_active->facts.causeDetail) }));
    }
    m_active->healing = false;
    if (!windowOpen(*m_active, now)) {
        finish(false);
        return;
    }
    scheduleRestart();
}

void Recorder::CloseForExit()
{
    // Asked to finish, never killed: an MP4 being rewritten would be lost.
    RequestRecorderClose();
    // Written down now: Velnaro is going and will not see the player's end.
    // A close is no stop by the user ("Done"): a timed window is started again
    // for its rest when Velnaro comes back inside it.
    if (m_active) {
        m_active->stopRequested = true;
        m_active->facts.stoppedByUser = m_active->facts.stoppedByUser || m_active->facts.byHand;
        m_active->noteCause(RecordingCause::Closed);
        finish(true);
    }
}

void Recorder::Release()
{
    if (m_released)
        return;
    m_released = true;
    ++m_restartGenerations;
    m_active.reset();
    if (m_watch)
        m_watch->Stop();
    // After its end the runner may record for another recorder already.
    if (!m_ended)
        StopWatchingRecorder(m_runner);
}

// The recording has ended: judged, shown, told, written down; then the
// scheduler goes on. closing: Velnaro is closing.
void Recorder::finish(bool closing)
{
    if (m_ended)
        return;
    m_ended = true;
    std::optional<ActiveRecording> ended = std::move(m_active);
    m_active.reset();
    ++m_restartGenerations;
    if (m_watch)
        m_watch->Stop();
    StopWatchingRecorder(m_runner);
    // Kept alive while the scheduler lets go of it.
    const std::shared_ptr<Recorder> self = shared_from_this();
    m_owner.RecorderLeaving(*this, closing);
    if (ended)
        FinishRecording(std::move(*ended), m_row, m_id, closing);
    else
        DropRecordingNote(m_id);
    if (!closing)
        m_owner.RecorderEnded(*this);
}
