/*
 * Keeps the state of one recording through its parts, one for each try of the player, and turns it
 * into retry decisions, tooltips and journal lines. beginPart opens a part and endPart closes it
 * with its end time and bytes; playerEnded and nextTryDelayMs read those figures, so they need
 * endPart first. resumeFrom sets the part list to an earlier run's parts and therefore belongs
 * before the first beginPart. noteCause keeps one cause for the whole recording, and
 * RecordingJournalEntry builds both the journal line and the note in progress.
 */
#include "sched/RecordingRun.h"

#include "core/ChannelList.h"
#include "core/Language.h"
#include "core/OleDate.h"
#include "core/TaskRowName.h"
#include "core/Texts.h"
#include "sched/OutputNames.h"
#include "sched/PlayerCommand.h"
#include "sched/RecordingResume.h"
#include "sched/RecordingWatch.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Ranks causes for noteCause, which takes a new cause when its rank is at least the old one's.
// StreamStopped (2) gives way to NoData (4), while a later StreamStopped leaves DiskFull (8) in
// place. A cause without a case here ranks 0, as low as None.
int causeRank(RecordingCause cause)
{
    switch (cause) {
    case RecordingCause::None:
        return 0;
    case RecordingCause::StartedLate:
        return 1;
    case RecordingCause::StreamStopped:
        return 2;
    case RecordingCause::PlayerEnded:
        return 3;
    case RecordingCause::NoData:
        return 4;
    case RecordingCause::NotAStream: // says more than "no data", less than a refusal
        return 5;
    case RecordingCause::ServerRefused:
        return 6;
    case RecordingCause::Closed:
    case RecordingCause::NotRunning:
    case RecordingCause::PlayerBusy:
    case RecordingCause::TurnTooLate:
    case RecordingCause::EndedBeforeData:
    case RecordingCause::VelnaroEnded:
    case RecordingCause::RecorderHung:
        return 7;
    case RecordingCause::CodecRefused:
    case RecordingCause::DiskFull:
        return 8;
    case RecordingCause::StartError:
    case RecordingCause::FolderMissing:
    case RecordingCause::FolderNotWritable:
    case RecordingCause::ChannelMissing:
    case RecordingCause::NoStreamAddress:
    case RecordingCause::AddressInUse:
        return 9;
    }
    return 0;
}

std::string joined(const std::vector<std::string>& files)
{
    std::string text;
    for (const std::string& f : files)
        text += (text.empty() ? "" : ", ") + f;
    return text;
}

std::string channelName(int32_t channel)
{
    // Channels count from 1 and index the table directly; 0 and numbers past ChannelCount give an
    // empty name.
    return channel >= 1 && channel <= ChannelCount ? ChannelTable[static_cast<size_t>(channel)].Name : std::string();
}

std::string channelUrl(int32_t channel)
{
    return channel >= 1 && channel <= ChannelCount ? ChannelTable[static_cast<size_t>(channel)].URL : std::string();
}

} // namespace

std::vector<std::string> ActiveRecording::allFiles() const
{
    std::vector<std::string> files;
    for (const RecordedPart& part : facts.parts)
        files.insert(files.end(), part.files.begin(), part.files.end());
    return files;
}

bool ActiveRecording::anyPartWrote() const
{
    // endPart fills in bytes, so a part still running holds 0 there and its files have to be
    // measured.
    for (const RecordedPart& part : facts.parts)
        if (part.bytes > 0 || FilesBytes(part.files) > 0)
            return true;
    return false;
}

ActiveRecording::PlayerEnd ActiveRecording::playerEnded(uint32_t exitCode)
{
    const RecordedPart* part = currentPart();
    const bool wrote = part && part->bytes > 0;
    // Needs the part closed by endPart: with endedMs still 0 this would be a large negative number
    // and count as an end at once.
    const int64_t ranMs = part ? part->endedMs - part->startedMs : 0;
    if (!healing && shown && exitCode == 0 && ranMs >= ShownPlayerWindowMs) {
        stopRequested = true;
        facts.stoppedByUser = true;
        return PlayerEnd::UserClosed;
    }
    // By hand there is no window to fill: players that keep failing end it.
    if (facts.byHand) {
        // Players that each write a little and quit after 4 s keep emptyEnds at 0 and end the
        // recording at the third; two in a row that write nothing end it at the second. An end
        // after a stall clears atOnceEnds but still counts as empty if nothing was written.
        emptyEnds = wrote ? 0 : emptyEnds + 1;
        atOnceEnds = !healing && ranMs < AtOnceEndMs ? atOnceEnds + 1 : 0;
        if (emptyEnds >= 2 || atOnceEnds >= 3) {
            if (!healing)
                noteCause(RecordingCause::PlayerEnded, std::to_string(exitCode));
            stopRequested = true;
            endedByFailure = true;
            return PlayerEnd::GiveUp;
        }
    }
    if (!healing)
        noteCause(RecordingCause::PlayerEnded, std::to_string(exitCode));
    return PlayerEnd::TryAgain;
}

// Counts the part that has just ended, so it is to be called once for each end.
int ActiveRecording::nextTryDelayMs(int64_t nowMs)
{
    const RecordedPart* last = currentPart();
    const bool quick = !last || last->endedMs - last->startedMs < 60000;
    // The first quick end gives step 0, 2 s. A part that ran a minute or more resets the count,
    // and its step of -1 is clamped to the same 2 s.
    quickEnds = quick ? quickEnds + 1 : 0;
    int delay = RestartDelayMs(quickEnds - 1);
    if (last) {
        // An outage dates from the last growth, or from the start of the first empty try when no
        // time is known; further empty tries keep that time.
        if (last->bytes > 0)
            outageSinceMs = last->lastGrowthMs > 0 ? last->lastGrowthMs : last->endedMs;
        else if (outageSinceMs == 0)
            outageSinceMs = last->startedMs;
        // A third quick end in a row would wait 8 s, but with nothing written and the outage 40 s
        // old it waits 2 s. quickEnds goes on counting meanwhile, so after the minute the pause
        // goes on from the step reached.
        if (last->bytes == 0 && nowMs - outageSinceMs < QuickRetryForMs)
            delay = std::min(delay, QuickRetryMs);
    }
    return delay;
}

bool ActiveRecording::wantsFreshProbe(int64_t nowMs, int64_t bytes) const
{
    const RecordedPart* part = facts.parts.empty() ? nullptr : &facts.parts.back();
    if (!part || !readAsFallback || bytes > 0 || freshProbes >= MaxFreshProbes)
        return false;
    // A fresh try that finds its packet 1200 ms after its start is kept; one that finds it after
    // 8000 ms is replaced.
    return !freshProbe || nowMs - part->startedMs > FreshProbeSyncMs;
}

std::string ActiveRecording::beginPart(int64_t nowMs)
{
    // Parts taken over by resumeFrom count too, so new files are numbered after them.
    int n = static_cast<int>(facts.parts.size()) + 1;
    std::string path;
    if (n == 1) {
        path = FreeRecordingPath(task, firstFile);
        if (path != firstFile) {
            takenFile = firstFile;
            firstFile = path;
        }
    } else {
        path = FreePartPath(task, firstFile, &n);
    }
    RecordedPart part;
    part.files = RecordOutputFiles(task, path);
    part.startedMs = nowMs;
    facts.parts.push_back(part);
    // These flags describe one try and must not carry over to the next; freshProbeNext is handed
    // on and cleared, so it marks a single try.
    healing = false;
    openFailed = false;
    readAsFallback = false;
    freshProbe = freshProbeNext;
    freshProbeNext = false;
    return path;
}

void ActiveRecording::endPart(int64_t nowMs, RecordingWatch& watch)
{
    RecordedPart* part = currentPart();
    // A second call for the same part keeps the figures of the first.
    if (!part || part->endedMs != 0) {
        watch.Stop();
        return;
    }
    // Looks while the watch is still active, to catch the last bytes. A stall due by now is
    // reported from inside this call; its handler must not add a part, as that could move the one
    // pointed to.
    watch.Check(nowMs);
    watch.Stop();
    part->endedMs = nowMs;
    part->bytes = FilesBytes(part->files);
    // If the watch saw no growth, a part whose files hold bytes takes its end as the last growth,
    // an empty one 0.
    part->lastGrowthMs = watch.LastGrowthMs() > 0 ? watch.LastGrowthMs() : (part->bytes > 0 ? nowMs : 0);
}

void ActiveRecording::resumeFrom(const JournalEntry& earlier)
{
    facts.parts = PartsOfEntry(earlier);
    // The first part's file, which the later parts are named after (the
    // journal's "file" may be a later part that plays where the first does not).
    if (!earlier.files.empty())
        firstFile = earlier.files.front();
    else if (!earlier.file.empty())
        firstFile = earlier.file;
    // Going on after earlier parts is itself a restart: 2 become 3, but stay 2 when PartsOfEntry
    // finds none.
    restarts = earlier.restarts + (facts.parts.empty() ? 0 : 1);
    // Either cause ranks 7, so later stalls and player ends do not replace it, but a full disk
    // does.
    noteCause(VelnaroEndCause(earlier));
    resumedReason = LocalizedReason(earlier.reason);
}

std::string ActiveRecording::tooltipNotes() const
{
    std::string notes;
    if (!resumedReason.empty())
        notes += Text("recorder.resumed", { resumedReason }) + "\r\n";
    if (!takenFile.empty())
        notes += Text("recorder.renamed", { takenFile, firstFile }) + "\r\n";
    return notes;
}

JournalEntry ActiveRecording::inProgressNote(int64_t nowMs) const
{
    JournalEntry note = RecordingJournalEntry(*this, RecordingJudgement {}, nowMs);
    // The end time, outcome and reason are overwritten, so a note left behind already reads as cut
    // by Velnaro's end; nowMs leaves no trace in it.
    note.ended.reset();
    note.outcome = OutcomeName(Outcome::Failed);
    note.reason = CauseText(100, RecordingCause::VelnaroEnded, {});
    return note;
}

void ActiveRecording::noteCause(RecordingCause cause, const std::string& detail)
{
    if (causeRank(cause) >= causeRank(facts.cause)) {
        facts.cause = cause;
        facts.causeDetail = detail;
    }
}

void AddRecorderFacts(const ActiveRecording& r, RecordingJudgement& j, bool closing)
{
    // Sets both texts from one cause; reasonEnglish is the one RecordingJournalEntry writes to the
    // journal.
    const auto sayCause = [&](RecordingCause cause) {
        j.reasonEnglish = CauseText(100, cause, r.facts.causeDetail);
        j.reason = CauseText(LanguageBase, cause, r.facts.causeDetail);
    };
    // Its players kept failing: no full recording of anything.
    if (r.endedByFailure && j.outcome == Outcome::Done) {
        j.outcome = Outcome::Short;
        sayCause(r.facts.cause == RecordingCause::None ? RecordingCause::StreamStopped : CauseWithData(r.facts.cause));
    }
    // Killed because it would not end: it did not finish its file.
    if (r.facts.cause == RecordingCause::RecorderHung && j.outcome == Outcome::Done) {
        j.outcome = Outcome::Short;
        sayCause(RecordingCause::RecorderHung);
    }
    // Closed before anything came: the close is the reason, not the channel
    // (and the window is started again for its rest).
    if (closing && j.outcome == Outcome::Failed && r.facts.cause == RecordingCause::Closed)
        sayCause(RecordingCause::Closed);
}

int RestartDelayMs(int32_t quickEnds)
{
    // Steps 0 to 4 give 2000 to 32000, cut to 30000.
    return std::min(30000, 2000 << std::clamp(quickEnds, 0, 4));
}

std::string OutcomeStatusText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done:
    case Outcome::Stopped:
        return "Done";
    case Outcome::Short:
        return Text("outcome.status.short");
    case Outcome::Failed:
        return Text("outcome.status.failed");
    case Outcome::Missed:
        return Text("outcome.status.missed");
    }
    return {};
}

Outcome OutcomeFromName(const std::string& name)
{
    // An Outcome left out of this list would read back as Failed.
    for (Outcome o : { Outcome::Done, Outcome::Short, Outcome::Failed, Outcome::Stopped, Outcome::Missed })
        if (name == OutcomeName(o))
            return o;
    return Outcome::Failed;
}

std::string OutcomeTooltip(const JournalEntry& entry, const std::string& reason, double windowSeconds)
{
    const std::string first = reason.empty() ? Text("outcome.tooltip.done") : reason;
    const std::string window = windowSeconds > 0 ? ClockText(windowSeconds) : Text("outcome.window.open_ended");
    return Text("outcome.tooltip",
        { first, ClockText(entry.coveredSeconds), window,
            QLocale().toString(static_cast<qlonglong>(entry.bytes)).toStdString(), std::to_string(entry.restarts),
            entry.files.empty() ? entry.file : joined(entry.files) });
}

std::string RecordingTooltip(const ActiveRecording& recording)
{
    // A resumed recording shows the start of the earlier run's first part, which stands in front.
    const QDateTime since = recording.facts.parts.empty()
        ? QDateTime::currentDateTime()
        : QDateTime::fromMSecsSinceEpoch(recording.facts.parts.front().startedMs);
    return Text("outcome.tooltip.recording",
        { QLocale().toString(since.time(), QLocale::ShortFormat).toStdString(), std::to_string(recording.restarts),
            joined(recording.allFiles()) });
}

JournalEntry RecordingJournalEntry(const ActiveRecording& r, const RecordingJudgement& j, int64_t endedMs)
{
    JournalEntry e;
    e.task = TaskRowName(r.task.FileName.str());
    // A first part that cannot be played (a killed MP4 has no index): the playable one.
    e.file = j.playableFile.empty() ? r.firstFile : j.playableFile;
    e.files = r.allFiles();
    e.channel = channelName(r.task.Channel);
    e.url = channelUrl(r.task.Channel);
    // By hand there is no window, so both scheduled times stay unset.
    if (!r.facts.byHand) {
        e.scheduledStart = FromOleDate(r.task.StartTime);
        e.scheduledEnd = FromOleDate(r.task.EndTime);
    }
    if (!r.facts.parts.empty())
        e.started = QDateTime::fromMSecsSinceEpoch(r.facts.parts.front().startedMs);
    e.ended = QDateTime::fromMSecsSinceEpoch(endedMs);
    e.bytes = j.bytes;
    e.coveredSeconds = j.coveredSeconds;
    e.restarts = r.restarts;
    e.outcome = OutcomeName(j.outcome);
    e.reason = j.reasonEnglish;
    return e;
}

JournalEntry MissedJournalEntry(const TTaskRecord& task, const std::string& reasonEnglish)
{
    // Nothing ran, so started, ended and files are left unset; file is the path the task resolves
    // to.
    JournalEntry e;
    e.task = TaskRowName(task.FileName.str());
    e.file = ResolveOutputPath(task);
    e.channel = channelName(task.Channel);
    e.url = channelUrl(task.Channel);
    e.scheduledStart = FromOleDate(task.StartTime);
    e.scheduledEnd = FromOleDate(task.EndTime);
    e.outcome = OutcomeName(Outcome::Missed);
    e.reason = reasonEnglish;
    return e;
}
