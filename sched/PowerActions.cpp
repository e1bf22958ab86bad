/*
 * Carries out the power action that SuspendMode selects by passing it to one lazily created
 * PowerService. PerformPowerAction saves the tasks, then suspends, hibernates or powers off, and
 * the power-off goes through ExitWindowsPrivileged. All of them share lastError, which is cleared
 * before each request, so a reason must be read before the next one.
 */
#include "sched/PowerActions.h"

#include "core/Language.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "platform/LogindPower.h"
#include "platform/WakeTimer.h"
#include "sched/Scheduler.h"

namespace {
std::unique_ptr<PowerService> service;
std::string lastError;
uint64_t actionCount = 0;
} // namespace

void SetPowerService(std::unique_ptr<PowerService> replacement)
{
    service = std::move(replacement);
}

PowerService& CurrentPowerService()
{
    if (!service)
        service = std::make_unique<LogindPower>();
    return *service;
}

const std::string& LastPowerError()
{
    return lastError;
}

bool ExitWindowsPrivileged(uint32_t flags)
{
    lastError.clear();
    // Power-off wins when both bits are set. EWX_LOGOFF is 0, so it matches neither test and ends
    // as "not supported".
    if (flags & EWX_POWEROFF)
        return CurrentPowerService().PowerOff(&lastError);
    if (flags & EWX_REBOOT)
        return CurrentPowerService().Reboot(&lastError);
    lastError = "not supported";
    return false;
}

uint64_t PowerActionCount()
{
    return actionCount;
}

void PerformPowerAction()
{
    // Counted before the save, so an attempt whose save throws still changes the number stopPause
    // compares.
    ++actionCount;
    // Safe first, whatever follows.
    SaveTaskFile();
    lastError.clear();
    switch (SuspendMode) {
    case 1:
        CurrentPowerService().Suspend(&lastError);
        break;
    case 2:
        CurrentPowerService().Hibernate(&lastError);
        break;
    case 3:
        ReleaseWakeTimer();
        if (!ExitWindowsPrivileged(EWX_POWEROFF | EWX_FORCE)) {
            // Still running: a fresh timer, armed again, so no recording is lost.
            CreateSchedulerWakeTimer();
            ScheduleNextTask();
            SchedulerTellUser(LangText(MsgPowerOffRefused, { lastError }));
        }
        break;
    default:
        break;
    }
}
