/*
 * Gives up a recording window whose turn came when too little of it was left, and reports it with
 * a cause. The Note functions remember in waitingWindows which windows had to wait, and
 * TooLateTurnCause looks there first, so a window must be noted before MissTurnTooLate judges it
 * to be reported as TurnTooLate. The map has no lock and belongs to one thread.
 */
#include "sched/LateTurn.h"

#include "core/RecordingPlan.h"
#include "core/TaskWindow.h"
#include "sched/Conductor.h"
#include "sched/RecordingFinish.h"
#include "sched/RecordingHistory.h"
#include "sched/RecordingWatch.h"

#include <map>
#include <string>

namespace {

// The task check plans with the same rule.
static_assert(LateStartLeastRestSeconds == RecordingStartupAllowanceS);

constexpr int64_t allowanceMs = static_cast<int64_t>(RecordingStartupAllowanceS * 1000);

// The windows that waited for other recordings (their keys), with their ends.
std::map<std::string, int64_t> waitingWindows;

int64_t msOf(TDateTime when)
{
    return FromOleDate(when).toMSecsSinceEpoch();
}

} // namespace

// Both must hold. With an allowance of 60 s, a window from 20:00 to 21:00 is too late at 20:59:30
// but not at 20:59:00; one of 90 s that gets its turn after 40 s still starts, though only 50 s
// are left.
bool TurnTooLate(int64_t windowStartMs, int64_t windowEndMs, int64_t nowMs)
{
    return nowMs - windowStartMs > allowanceMs && windowEndMs - nowMs < allowanceMs;
}

void NoteWindowWaiting(const TTaskRecord& task, int64_t windowEndMs)
{
    const int64_t now = NowMs();
    // Windows already over are dropped here, so the map does not grow for ever.
    std::erase_if(waitingWindows, [now](const auto& window) { return window.second < now; });
    waitingWindows.insert_or_assign(WindowKey(task), windowEndMs);
}

void NoteOpenWindowsWaiting()
{
    const TDateTime now = OleNow();
    for (int32_t i = 1; i <= TaskCount; ++i) {
        const TTaskRecord& task = TaskTable[static_cast<size_t>(i)];
        if (!TaskTimesUsable(task) || RecorderOfRow(i) || WindowHadAllItCanHave(task))
            continue;
        const RecordingWindow window = TaskRecordingWindow(i);
        if (window.start <= now && now < window.end)
            NoteWindowWaiting(task, msOf(window.end));
    }
}

RecordingCause TooLateTurnCause(const TTaskRecord& task, int64_t windowStartMs)
{
    if (waitingWindows.count(WindowKey(task)) != 0)
        return RecordingCause::TurnTooLate;
    // A start of 0 or less gives no moment to compare with, so the cause is then PlayerBusy.
    const int64_t runStarted = SchedulerRunStartedMs();
    return runStarted > 0 && windowStartMs < runStarted ? RecordingCause::NotRunning : RecordingCause::PlayerBusy;
}

bool MissTurnTooLate(int32_t row, TDateTime start, TDateTime end)
{
    // The row is checked first because the table is indexed with it below.
    if (row < 1 || row > TaskCount || !TurnTooLate(msOf(start), msOf(end), NowMs()))
        return false;
    ReportMissedWindow(row, TooLateTurnCause(TaskTable[static_cast<size_t>(row)], msOf(start)), nullptr);
    return true;
}

void ForgetWaitingWindows()
{
    waitingWindows.clear();
}
