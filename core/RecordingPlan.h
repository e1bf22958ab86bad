#pragma once

#include "core/OleDate.h"

#include <cstdint>
#include <string>
#include <vector>

// How recordings share the recorders: at most MaxRecordings at once, one
// player per channel, and never two players on one unicast UDP address. The
// scheduler asks WhyNotStart before it starts a recording; the task check
// plans a whole list with PlanRecordings, which follows the same rule.

// What a recording needs of the others to start: its task, its channel (the
// list entry) and the key of its address (core/StreamAddress.h; empty when the
// address can be opened twice).
struct RecordingClaim {
    int32_t row = 0;
    int32_t channel = 0;
    std::string addressKey;
};

enum class StartBlock {
    None, // it may start now
    Channel, // a recording of the same channel runs: it waits for that one
    Limit, // MaxRecordings run: it waits until one ends
    Address, // a recording on another entry opens the same unicast address: it cannot record beside it
};

struct StartCheck {
    StartBlock block = StartBlock::None;
    std::vector<size_t> by; // the running ones (their indexes) that hold it up or that it collides with
};

// Whether candidate may start beside the running recordings, with at most
// limit at once (below 1 counts as 1). A same channel comes first, then the
// limit, then a colliding address.
StartCheck WhyNotStart(
    const RecordingClaim& candidate, const std::vector<const RecordingClaim*>& running, int32_t limit);

// One recording window, padding included.
struct PlanWindow {
    TDateTime start = 0;
    TDateTime end = 0;
    RecordingClaim claim;
    // It records already: it holds its place from the plan's first instant
    // to its end, ahead of every window that waits (a later window of its
    // task is recorded in it).
    bool running = false;
};

// The least of its window a late start must have left to be made: the
// start-up time the outcome judge allows a player (sched/OutcomeJudge.h,
// RecordingStartupAllowanceS). A turn that comes later than that into the
// window with less than that left would record nothing: the scheduler
// starts no player then, and the window is not recorded.
inline constexpr double LateStartLeastRestSeconds = 5.0;

enum class PlanFate {
    Records, // from its start
    StartsLate, // it waits and starts when a recording ends
    NotRecorded, // it waits past its own end
    Conflict, // when it could start, another opens the same unicast address: it does not record
};

struct PlannedRecording {
    PlanFate fate = PlanFate::Records;
    TDateTime start = 0; // when it starts (StartsLate: later than its window)
    StartBlock heldBy = StartBlock::None; // what it waited for last (Channel or Limit), or Address for a conflict
    std::vector<size_t> by; // the windows (indexes) that held it up the last time it could not start, or the
                            // one it collides with
    bool continues = false; // a window of a task that records already: that recording runs on through it
};

// The plan of windows given in the order the recorder takes them: by start,
// at the same start the upper row first. A sweep over the start and end
// instants: at each, the recordings whose windows ended leave, the windows
// that begin join the queue, and the queue is served in its order while
// WhyNotStart lets it: a window that waits starts when a recording ends, or is
// not recorded when its end comes first (or when its turn comes too late,
// LateStartLeastRestSeconds). With a limit of 1 this is the one recorder that
// takes the windows one after another.
std::vector<PlannedRecording> PlanRecordings(const std::vector<PlanWindow>& windows, int32_t limit);

// The most windows that overlap at any instant (padding included), however
// the recorders would take them: more than the limit means some must wait.
int32_t MostAtOnce(const std::vector<PlanWindow>& windows);
