#include "sched/Scheduler.h"

void ScheduleNextTask() {}
