#pragma once

// A passed window's outcome as its status cell shows it, kept as facts (the
// journal line, the outcome, the window's length) so that a view can put it
// into words again when the interface language changes.

#include "core/Journal.h"
#include "sched/OutcomeJudge.h"

#include <string>

struct TaskOutcome {
    JournalEntry entry;
    Outcome outcome = Outcome::Done;
    double windowSeconds = 0; // 0: no window (a recording by hand)
    std::string takenFile; // the task's own file held a recording: this one went to entry.file
};

// The status cell's text and its tooltip, in the current interface language.
std::string TaskOutcomeStatus(const TaskOutcome& outcome);
std::string TaskOutcomeTooltip(const TaskOutcome& outcome);
