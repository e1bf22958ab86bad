#pragma once

// One recording that runs: its task row (following moved rows), its window,
// its player and the runner that starts it, the watch on its files, its
// healing (restarts after a stall, with their back-off), its parts, its
// folder probe, its watch after the stop request, and its end, which goes to
// sched/RecordingFinish. The scheduler creates one per recording it starts
// and lets go of it when it has ended. UI thread only.

#include "core/OleDate.h"
#include "core/RecordingPlan.h"
#include "sched/OutcomeJudge.h"
#include "sched/PlayerMessages.h"
#include "sched/RecordingRun.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class RecordingWatch;
class Recorder;
class TAppRunner;

// What a recorder tells the scheduler that started it.
class RecorderOwner {
public:
    virtual ~RecorderOwner() = default;
    // The recording has ended and is about to be judged: from now on it no
    // longer counts as running (Recording, NextTask).
    virtual void RecorderLeaving(Recorder& recorder, bool closing) = 0;
    // Its outcome is shown, or its scan has begun: the scheduler goes on.
    virtual void RecorderEnded(Recorder& recorder) = 0;
};

class Recorder : public std::enable_shared_from_this<Recorder> {
public:
    // row: its task; start and end: its window (end FarFuture: by hand, until
    // stopped). runner: the process runner its players run in, kept by the caller.
    Recorder(RecorderOwner& owner, TAppRunner* runner, int32_t row, TDateTime start, TDateTime end);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    int32_t Row() const { return m_row; }
    void SetRow(int32_t row) { m_row = m_claim.row = row; }
    TDateTime Start() const { return m_start; }
    TDateTime End() const { return m_end; }
    bool ByHand() const { return m_end >= FarFuture; }
    TAppRunner* Runner() const { return m_runner; }
    // Its channel and address, as the others' starts are checked against it.
    const RecordingClaim& Claim() const { return m_claim; }
    // Its line in the note of recordings in progress.
    uint64_t Id() const { return m_id; }
    // It has ended (judged or being judged); the scheduler lets go of it.
    bool Ended() const { return m_ended; }
    // Its end was asked for (window's end, Stop, Suspend, close).
    bool StopRequested() const { return m_active && m_active->stopRequested; }
    // The wake has reached its end already (it is stopping or stopped).
    bool endWakeTaken = false;

    // Starts the recording: the player first, then the folder probe. A task
    // without a stream address, or whose folder no player can write, fails at once.
    void StartRecording();
    // Does not start: the window fails at once with why (another recording
    // has its address open), as a start that could not be made.
    void FailAtOnce(RecordingCause cause, const std::string& detail);
    // The player that records now, while it runs; nullptr between parts.
    TAppRunner* FindPlayerWindow() const;
    // Asks the player to finish its files and end (SIGTERM), with a watch
    // that kills it when it is plainly hung.
    void RequestRecorderClose();
    // The window's end (byUser false), Stop or Suspend (true): the player is
    // asked to finish; between two parts there is none, and it ends at once.
    void RequestEnd(bool byUser);
    // The runner has reported its player's end.
    void RunnerEnded();
    // Window close: written down now as closed (Velnaro will not see the
    // player's end); the player is asked to finish, never killed.
    void CloseForExit();
    // The status cell's tooltip again (a new language).
    void ShowTooltip();
    // The end of the run: nothing of it acts any more.
    void Release();

private:
    void showRecordingStarted();
    bool outputFolderRefuses();
    void failedToStart(const std::string& reason);
    bool runRecorder(const std::string& command);
    RecordingWatch& watch();
    void onPlayerMessage(PlayerMessage message);
    void onStall(RecordingCause cause);
    void probeAfresh();
    void stopForNextTry();
    void closePart(int64_t nowMs);
    void scheduleRestart();
    void startPart();
    void finish(bool closing);

    RecorderOwner& m_owner;
    TAppRunner* m_runner;
    int32_t m_row;
    TDateTime m_start;
    TDateTime m_end;
    RecordingClaim m_claim;
    uint64_t m_id;
    std::optional<ActiveRecording> m_active;
    std::unique_ptr<RecordingWatch> m_watch;
    uint64_t m_restartGenerations = 0;
    bool m_startToShow = false;
    bool m_ended = false;
    bool m_released = false;
};
