#include "sched/RecordingFinish.h"

#include "core/Journal.h"
#include "core/Language.h"
#include "core/RefusedPairs.h"
#include "core/TaskFile.h"
#include "core/Texts.h"
#include "sched/PartJoin.h"
#include "sched/PlayerProgram.h"
#include "sched/RecordingHistory.h"
#include "sched/RecordingResume.h"
#include "sched/RecordingScan.h"
#include "sched/RecordingWatch.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerContext.h"
#include "sched/SchedulerState.h"
#include "sched/TaskOutcome.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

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
    uint64_t noteId;
};
std::vector<std::shared_ptr<PendingJoin>> pendingJoins;

void tellUser(const std::string& message)
{
    if (SchedulerView* view = AttachedSchedulerView())
        view->TellUser(message);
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
    SchedulerView* view = AttachedSchedulerView();
    if (!view || task < 1 || task > TaskCount)
        return;
    view->ShowTaskOutcome(task, { entry, outcome, seconds, takenFile });
}

// A scan's or a join's line is written: the scheduler goes on (a repeating
// task has moved on only now: its next window is armed).
void pendingLineWritten(const PendingJoin& pending)
{
    closeWindow(pending.task, pending.entry, pending.entry.scheduledStart.has_value());
    DropRecordingNote(pending.noteId);
    if (!Closing && AttachedSchedulerView())
        ScheduleNextTask();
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

bool startJoin(ActiveRecording& r, int32_t task, const JournalEntry& entry, const std::string& reason, uint64_t noteId)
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
    auto pending = std::make_shared<PendingJoin>(
        PendingJoin { task, entry, reason, windowSeconds(r), nullptr, nullptr, {}, noteId });
    auto* join = new PartJoin(parts, seconds, [pending](bool joined, const std::string& error) {
        if (joined) {
            pending->entry.files = { pending->entry.file };
            pending->entry.bytes = FilesBytes(pending->entry.files); // what is kept on disk
        } else {
            pending->entry.reason += (pending->entry.reason.empty() ? "" : "; ") + TextIn(100, "outcome.join_failed");
            (void)error;
        }
        if (SchedulerView* view = AttachedSchedulerView(); view && pending->task >= 1 && pending->task <= TaskCount)
            view->ShowTaskOutcome(
                pending->task, { pending->entry, OutcomeFromName(pending->entry.outcome), pending->windowSeconds, {} });
        std::erase(pendingJoins, pending);
        pendingLineWritten(*pending);
        if (pending->join)
            pending->join->deleteLater();
    });
    join->moveToThread(SchedulerUiContext()->thread());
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
    SchedulerView* view = AttachedSchedulerView();
    if (view && j.outcome != Outcome::Done && j.outcome != Outcome::Stopped)
        view->NotifyUser("Velnaro",
            Text("outcome.notify.outcome", { SchedulerTaskName(task), OutcomeStatusText(j.outcome), j.reason }));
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
    if (!startJoin(r, task, entry, j.reason, pending->noteId)) {
        pending->entry = entry;
        pendingLineWritten(*pending);
    }
}

// Whether the files of a recording are scanned (off the UI thread) before
// its outcome is shown, told and written down.
bool scanWanted(const ActiveRecording& r)
{
    return MediaScanAvailable()
        && std::any_of(r.facts.parts.begin(), r.facts.parts.end(), [](const RecordedPart& p) { return p.bytes > 0; });
}

void startScan(
    const ActiveRecording& r, int32_t task, const JournalEntry& entry, const RecordingJudgement& j, uint64_t noteId)
{
    std::vector<std::vector<std::string>> files;
    for (const RecordedPart& part : r.facts.parts)
        files.push_back(part.bytes > 0 ? part.files : std::vector<std::string> {});
    auto pending = std::make_shared<PendingJoin>(
        PendingJoin { task, entry, j.reason, windowSeconds(r), nullptr, nullptr, r, noteId });
    auto* scan = new RecordingScan(std::move(files),
        [pending](std::vector<std::vector<MediaScan>> scans) { recordingScanned(pending, std::move(scans)); });
    scan->moveToThread(SchedulerUiContext()->thread());
    pending->scan = scan;
    pendingJoins.push_back(pending);
    scan->Start();
}

} // namespace

void FinishRecording(ActiveRecording r, int32_t task, uint64_t noteId, bool closing)
{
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
    if (!closing && !scanning)
        showOutcome(task, entry, j.outcome, windowSeconds(r), r.takenFile);
    // Its journal line stands for it now; a scan's or a join's comes when that ends.
    if (scanning) {
        startScan(r, task, entry, j, noteId);
        return;
    }
    if (!closing)
        notifyOutcome(task, j);
    if (closing || !startJoin(r, task, entry, j.reason, noteId)) {
        closeWindow(task, entry, !r.facts.byHand);
        DropRecordingNote(noteId);
    }
}

void ReportMissedWindow(int32_t task, RecordingCause cause, std::vector<std::string>* namesAtStart)
{
    const TTaskRecord& record = TaskTable[static_cast<size_t>(task)];
    const JournalEntry entry = MissedJournalEntry(record, CauseText(100, cause, {}));
    RememberWindow(WindowKey(record), entry);
    const std::string reason = CauseText(LanguageBase, cause, {});
    if (SchedulerView* view = AttachedSchedulerView()) {
        view->ShowTaskOutcome(task, { entry, Outcome::Missed, 0, {} });
        if (namesAtStart)
            namesAtStart->push_back(SchedulerTaskName(task));
        else
            view->NotifyUser("Velnaro",
                Text(
                    "outcome.notify.outcome", { SchedulerTaskName(task), OutcomeStatusText(Outcome::Missed), reason }));
    }
    closeWindow(task, entry, true);
}

void CutFinishesForClose()
{
    // Their parts stay, and their lines are written now, saying so.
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
}

void DropFinishes()
{
    // Nothing of them reaches a later run.
    for (const auto& pending : pendingJoins) {
        delete pending->scan.data();
        delete pending->join.data();
    }
    pendingJoins.clear();
}

void FinishesRowsMoved(const std::function<int32_t(int32_t)>& moved)
{
    for (const auto& pending : pendingJoins)
        pending->task = moved(pending->task);
}
