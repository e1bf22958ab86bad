#pragma once

// The recording in progress: what the scheduler knows of it while it runs
// and heals, and what is told about it when it ends (status cell, tooltip,
// notification, journal line).

#include "core/Journal.h"
#include "core/TaskFile.h"
#include "sched/OutcomeJudge.h"

#include <cstdint>
#include <string>
#include <vector>

class RecordingWatch;

struct ActiveRecording {
    TTaskRecord task; // a copy: the row may be edited or deleted meanwhile
    int32_t fileType = 2;
    RecordingFacts facts;
    std::string firstFile; // from ResolveOutputPath
    int32_t restarts = 0;
    int32_t quickEnds = 0; // parts in a row that ended soon after their start (back-off)
    bool stopRequested = false; // the window's end, Stop, Suspend or close asked for the end
    bool healing = false; // a stalled player is being stopped to start again
    bool noticeGiven = false; // the user was told of the first stall
    bool folderProbed = false; // the output folder was probed (after the first start)
    uint64_t restartGeneration = 0;
    bool shown = false; // the current player has a window (the user may close it)
    bool openFailed = false; // the current try could not open the stream (the player said so)
    // The current try's player read the input with its last-resort demuxer
    // (PlayerMessage::ReadAsFallback): what came at its start was no stream.
    bool readAsFallback = false;
    // The current try was started because the one before had read the
    // channel's stream with the last-resort demuxer (freshProbeNext: the
    // next try will be, beginPart passes it on).
    bool freshProbe = false;
    bool freshProbeNext = false;
    int32_t freshProbes = 0; // tries started so in this recording
    int64_t outageSinceMs = 0; // since when tries have failed at once to open the stream (0: none)
    int32_t emptyEnds = 0; // by hand: players in a row that ended by themselves having written nothing
    int32_t atOnceEnds = 0; // by hand: players in a row that ended right after their start
    bool endedByFailure = false; // by hand: ended because its players kept failing, not by the user
    std::string takenFile; // the task's own file, which held a recording already (firstFile is free)
    std::string resumedReason; // the reason of the earlier run of this window, cut by Velnaro's end

    RecordedPart* currentPart() { return facts.parts.empty() ? nullptr : &facts.parts.back(); }

    // What the end of the current part's player means, when nobody asked it
    // to end (healing: it was stopped after a stall): the user closed its
    // window (a shown player that ended well with its window open), the
    // recording gives up (by hand: players in a row that ended without
    // writing, or right after their start), or it tries again. Notes the
    // cause and the end; the part's figures are taken already.
    enum class PlayerEnd { UserClosed, GiveUp, TryAgain };
    PlayerEnd playerEnded(uint32_t exitCode);
    // The pause before the next try, after the current part has ended.
    int nextTryDelayMs(int64_t nowMs);

    // The player of the current try, which fell back on its last-resort
    // demuxer for what came at its start, has just found a packet's start
    // (PlayerMessage::StreamFound), its files holding bytes now: whether it is
    // started again, so that a new player probes the stream that has come.
    // The old one would go on reading it as MPEG-PS: a transport stream then
    // records with a damaged picture and without its sound. Not when it has
    // written already (a stream that lost packets and found its sync again),
    // nor when it was itself such a new start and found the packet early
    // (the channel's stream is there from its start: it is MPEG-PS, or what
    // the player reads only so), nor beyond MaxFreshProbes.
    bool wantsFreshProbe(int64_t nowMs, int64_t bytes) const;
    // A new part begins now: its path (never a file that holds data: the
    // first takes a free name, a later one the next free part number).
    std::string beginPart(int64_t nowMs);
    // The current part has ended (its player ended, or never started): its
    // last figures, with the watch's last look.
    void endPart(int64_t nowMs, RecordingWatch& watch);
    // The rest of a window whose earlier run Velnaro's end cut: that run's
    // parts count, and new ones go beside them.
    void resumeFrom(const JournalEntry& earlier);
    // What the tooltip says before its figures while it records.
    std::string tooltipNotes() const;
    // Its note while it runs, for the finding after an end without a word.
    JournalEntry inProgressNote(int64_t nowMs) const;
    // Whether any part (the current one included) holds data.
    bool anyPartWrote() const;
    std::vector<std::string> allFiles() const;
    // Keeps the more telling cause: a later stall does not hide a full disk.
    void noteCause(RecordingCause cause, const std::string& detail = {});
};

// What the recorder knows beyond the files, added to the judgement of them:
// a recording by hand that ended because its channel kept failing, or one
// whose recorder was killed as hung, is short (not done), with why; one
// closed before anything came was closed (not "no data"). closing: Velnaro
// is closing.
void AddRecorderFacts(const ActiveRecording& recording, RecordingJudgement& judgement, bool closing);

// A shown player's window is open this long after its start (an end before
// it is the player's own, not the user's closing).
inline constexpr int64_t ShownPlayerWindowMs = 1500;
// A player that ends within this time of its start ended "at once".
inline constexpr int64_t AtOnceEndMs = 10000;
// Tries that get nothing (a channel that is away) come this often for the
// first minute of its absence, so that a channel that comes back is recorded
// again within seconds; then the back-off grows as for any quick end.
inline constexpr int QuickRetryMs = 2000;
inline constexpr int64_t QuickRetryForMs = 60000;

// A new player that finds a packet's start this soon after its own start
// found the channel's stream there from the start.
inline constexpr int64_t FreshProbeSyncMs = 3000;
// New starts for a fresh probe in one recording, at most.
inline constexpr int32_t MaxFreshProbes = 4;

// The pause before the next start: 2 s, 4 s, 8 s, 16 s, then 30 s.
int RestartDelayMs(int32_t quickEnds);

// The status cell's text for an outcome, in the interface language.
std::string OutcomeStatusText(Outcome outcome);
// The status cell's tooltip for a journal entry: reason, covered time of the
// window (windowSeconds; 0 for a recording by hand), bytes, restarts, files.
std::string OutcomeTooltip(const JournalEntry& entry, const std::string& reason, double windowSeconds);
// The tooltip while recording.
std::string RecordingTooltip(const ActiveRecording& recording);
// Outcome by its journal name ("done", ...); Failed for an unknown word.
Outcome OutcomeFromName(const std::string& name);

// The journal line of a recording that has ended.
JournalEntry RecordingJournalEntry(
    const ActiveRecording& recording, const RecordingJudgement& judgement, int64_t endedMs);
// The journal line of a window that passed without a recording.
JournalEntry MissedJournalEntry(const TTaskRecord& task, const std::string& reasonEnglish);
