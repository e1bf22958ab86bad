#include "sched/TaskOutcome.h"

#include "core/Texts.h"

#include "sched/RecordingRun.h"
#include "sched/Scheduler.h"

std::string TaskOutcomeStatus(const TaskOutcome& outcome)
{
    return OutcomeStatusText(outcome.outcome);
}

std::string TaskOutcomeTooltip(const TaskOutcome& outcome)
{
    // The journal keeps the reason in English; the tooltip says it in the
    // interface language (a done recording has none to say).
    const std::string reason = outcome.outcome == Outcome::Done ? std::string() : LocalizedReason(outcome.entry.reason);
    const std::string renamed = outcome.takenFile.empty()
        ? std::string()
        : Text("recorder.renamed", { outcome.takenFile, outcome.entry.file }) + "\r\n";
    return renamed + OutcomeTooltip(outcome.entry, reason, outcome.windowSeconds);
}

void SchedulerView::ShowTaskOutcome(int row, const TaskOutcome& outcome)
{
    ShowTaskStatus(row, TaskOutcomeStatus(outcome));
    ShowTaskTooltip(row, TaskOutcomeTooltip(outcome));
}
