// The windows the journal tells of at start-up, and those that pass without
// any recording: each reported once, with its journal line.

#include "sched/Scheduler.h"

#include "core/Journal.h"
#include "core/Language.h"
#include "core/OleDate.h"
#include "core/TaskFile.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"
#include "sched/Conductor.h"
#include "sched/RecordingFinish.h"
#include "sched/RecordingHistory.h"
#include "sched/RecordingResume.h"
#include "sched/RecordingRun.h"
#include "sched/RepeatAdvance.h"
#include "sched/SchedulerContext.h"
#include "sched/SchedulerState.h"
#include "sched/TaskOutcome.h"

namespace {

// At start-up: the names of the windows missed meanwhile, told in one notification.
std::vector<std::string>* missedAtStart = nullptr;

} // namespace

void ReportWindowsAtStart()
{
    SchedulerView* view = AttachedSchedulerView();
    // The recordings that were running when the last run ended without a word.
    for (const JournalEntry& found : RecoverRecordingNotes())
        if (view && found.outcome != OutcomeName(Outcome::Done))
            view->NotifyUser("Velnaro",
                Text("outcome.notify.outcome",
                    { found.task, OutcomeStatusText(OutcomeFromName(found.outcome)), LocalizedReason(found.reason) }));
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
    if (SchedulerRunStartedMs() == 0)
        return;
    const TDateTime now = OleNow();
    for (int32_t i = 1; i <= TaskCount; ++i) {
        if ((Recording && i == NextTask) || RecorderOfRow(i))
            continue;
        const RecordingWindow window = TaskRecordingWindow(i);
        if (window.end > now || WindowHadItsRecording(TaskTable[i]))
            continue;
        // While running, only windows that passed during this run are Velnaro's
        // to report (one added already past is left as the user wrote it).
        if (!missedAtStart && FromOleDate(window.end).toMSecsSinceEpoch() < SchedulerRunStartedMs())
            continue;
        ReportMissedWindow(i, missedAtStart ? RecordingCause::NotRunning : RecordingCause::PlayerBusy, missedAtStart);
    }
}

void TaskWindowClosed(int32_t task)
{
    // The window of TaskTable[task] has ended and its journal line is written:
    // a repeating task moves on to its next occurrence.
    MoveRepeatingTaskOn(task);
}
