#include "sched/GuidePlanMarks.h"

#include "core/OleDate.h"
#include "core/RecordingPlan.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/TaskWindow.h"

#include <QDateTime>

#include <algorithm>

namespace {

int64_t seconds(TDateTime value)
{
    return FromOleDate(value).toSecsSinceEpoch();
}

// The guide reaches a week ahead: a repeating task's days within eight days of its next one.
constexpr int repeatDaysAhead = 8;

} // namespace

GuidePlanMarks::GuidePlanMarks()
{
    for (int32_t row = 1; row <= TaskCount; ++row) {
        const TTaskRecord& task = TaskTable[static_cast<size_t>(row)];
        const uint8_t mask = RepeatMask(task);
        const QDateTime first = FromOleDate(task.StartTime);
        for (int day = 0; day < (mask ? repeatDaysAhead : 1); ++day) {
            if (mask && !(mask & (1u << (first.date().addDays(day).dayOfWeek() - 1))))
                continue;
            TTaskRecord moved = task;
            moved.StartTime += day;
            moved.EndTime += day;
            m_windows.push_back({ row, task.Channel, seconds(moved.StartTime), seconds(moved.EndTime),
                seconds(RecordingWindowStart(moved)), seconds(RecordingWindowEnd(moved)) });
        }
    }
    std::sort(m_windows.begin(), m_windows.end(), [](const Window& a, const Window& b) { return a.start < b.start; });
}

int32_t GuidePlanMarks::plannedBy(const GuideEntry& programme) const
{
    const int64_t middle = programme.start + (programme.stop - programme.start) / 2;
    for (const Window& window : m_windows) {
        if (window.start > middle)
            break;
        if (window.channel == programme.row && window.stop > middle)
            return window.task;
    }
    return 0;
}

GuideMark GuidePlanMarks::markOf(const GuideEntry& programme) const
{
    if (plannedBy(programme) != 0)
        return GuideMark::Planned;
    // The padding as the scheduler adds it (a task's window in core/TaskWindow.h).
    const int64_t from = programme.start - StartEarly;
    const int64_t to = programme.stop + EndLate;
    std::vector<PlanWindow> windows { { static_cast<TDateTime>(from), static_cast<TDateTime>(to), {} } };
    for (const Window& window : m_windows) {
        // Only what overlaps the programme's own window counts: clipped to it.
        if (window.paddedStart < to && window.paddedStop > from)
            windows.push_back({ static_cast<TDateTime>(std::max(window.paddedStart, from)),
                static_cast<TDateTime>(std::min(window.paddedStop, to)), { window.task, window.channel, {} } });
    }
    if (windows.size() <= static_cast<size_t>(std::max(1, MaxRecordings)))
        return GuideMark::None;
    // The instants are seconds here: the sweep only compares them.
    return MostAtOnce(windows) > std::max(1, MaxRecordings) ? GuideMark::OverLimit : GuideMark::None;
}
