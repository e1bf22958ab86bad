#include "sched/RepeatAdvance.h"

#include "core/OleDate.h"
#include "core/RepeatSchedule.h"
#include "core/TaskFile.h"
#include "sched/PowerActions.h"

#include <exception>

namespace {

std::function<void(int32_t)> movedListener;

} // namespace

void SetRepeatingTaskMovedListener(std::function<void(int32_t task)> listener)
{
    movedListener = std::move(listener);
}

void MoveRepeatingTaskOn(int32_t task)
{
    if (task < 1 || task > TaskCount)
        return;
    if (!AdvanceRepeatingTask(TaskTable[static_cast<size_t>(task)], OleNow()))
        return;
    try {
        TaskTableChanged();
    } catch (const std::exception& error) {
        // The table has moved on; the next save (at the latest at close) writes it.
        SchedulerTellUser(error.what());
    }
    if (movedListener)
        movedListener(task);
}
