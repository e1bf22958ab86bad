/*
 * Saves the tasks and then passes the request chosen by SuspendMode to a replaceable service,
 * keeping the text of a refusal for the user. The service, that text and the action count are
 * plain variables without a lock, so callers have to stay on one thread.
 */
#include "sched/PowerActions.h"

#include "core/Language.h"
#include "core/PowerRefusalText.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "platform/LogindPower.h"
#include "platform/WakeTimer.h"
#include "sched/Scheduler.h"

namespace {
std::unique_ptr<PowerService> service;
std::string lastError;
uint64_t actionCount = 0;

// A request's answer; a refusal in the user's words is what LastPowerError tells.
bool Answered(bool accepted, const PowerRefusal& refusal)
{
    lastError = accepted ? std::string() : PowerRefusalText(refusal);
    return accepted;
}
} // namespace

void SetPowerService(std::unique_ptr<PowerService> replacement)
{
    service = std::move(replacement);
}

PowerService& CurrentPowerService()
{
    // Created on first use, and again after SetPowerService was given null.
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
    PowerRefusal refusal;
    // Answered takes refusal by reference, so it sees what the service wrote whichever argument is
    // evaluated first. Power-off wins when both flags are set.
    if (flags & EWX_POWEROFF)
        return Answered(CurrentPowerService().PowerOff(&refusal), refusal);
    if (flags & EWX_REBOOT)
        return Answered(CurrentPowerService().Reboot(&refusal), refusal);
    lastError = "not supported";
    return false;
}

uint64_t PowerActionCount()
{
    return actionCount;
}

void PerformPowerAction()
{
    // Counted before the save, so an action whose save throws is counted too.
    ++actionCount;
    // Safe first, whatever follows.
    SaveTaskFile();
    lastError.clear();
    PowerRefusal refusal;
    switch (SuspendMode) {
    case 1:
        Answered(CurrentPowerService().Suspend(&refusal), refusal);
        break;
    case 2:
        Answered(CurrentPowerService().Hibernate(&refusal), refusal);
        break;
    case 3:
        ReleaseWakeTimer();
        if (!ExitWindowsPrivileged(EWX_POWEROFF | EWX_FORCE)) {
            // Still running: a fresh timer, armed again, so no recording is lost.
            CreateSchedulerWakeTimer();
            // Runs after the new timer exists, because the old one was released before the
            // request.
            ScheduleNextTask();
            SchedulerTellUser(LangText(MsgPowerOffRefused, { lastError }));
        }
        break;
    default:
        break;
    }
}
