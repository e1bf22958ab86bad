// The scheduler's one pending wake, and the keep-awake lock: the wake timer
// is watched by the UI thread's own event loop (sched/WakeWatch.h) and its
// instant handed to the scheduler (SchedulerWakeFired).

#include "sched/Scheduler.h"

#include "core/Texts.h"
#include "platform/LogindInhibitor.h"
#include "platform/WakeTimer.h"
#include "sched/Conductor.h"
#include "sched/SchedulerContext.h"
#include "sched/SchedulerState.h"
#include "sched/WakeNotice.h"
#include "sched/WakeWatch.h"

#include <QDateTime>

namespace {

std::unique_ptr<SleepInhibitor> inhibitor;
bool wakeNoticeGiven = false;
TDateTime armedFor = 0;

// The timer could not be waited on (the wake helper went away): a fresh
// timer takes over the same instant.
void wakeTimerFailed(TDateTime when)
{
    ReleaseWakeTimer();
    CreateSchedulerWakeTimer();
    ArmWake(when);
}

void onWake(WakeTimer::Event event)
{
    if (Closing)
        return;
    // A wait that failed is never taken as the timer firing.
    if (event == WakeTimer::Event::Failed)
        wakeTimerFailed(armedFor);
    else
        SchedulerWakeFired(armedFor);
}

// The pending wake and the local time it is armed for (UI thread). The event
// loop itself watches the timer: a re-plan or a start by hand disarms it
// before anything of an older arming could be taken.
WakeWatch& wakeWatch()
{
    static auto* watch = new WakeWatch(onWake); // lives for the whole process
    return *watch;
}

} // namespace

void CreateSchedulerWakeTimer(std::unique_ptr<WakeTimer> timer)
{
    std::string notice;
    if (!timer)
        timer = CreateWakeTimer(&notice);
    // A timer replaced while a wake is armed takes that wake over.
    const bool armed = WakePending();
    wakeWatch().SetTimer(std::move(timer));
    if (armed)
        ArmWake(armedFor);
    SchedulerView* view = AttachedSchedulerView();
    if (!notice.empty() && !wakeNoticeGiven) {
        wakeNoticeGiven = true;
        if (WakeNoticeDue(notice) && view) {
            const std::string helper = WakeHelperPath();
            view->TellUserCommand(WakeNoticeText(notice),
                WakeNoticeCommand(helper.empty() ? "/usr/libexec/velnaro/velnaro-wake-helper" : helper));
        }
    }
}

void ReleaseWakeTimer()
{
    wakeWatch().SetTimer(nullptr);
}

bool WakeTimerExists()
{
    return wakeWatch().Timer() != nullptr;
}

WakeTimer* CurrentWakeTimer()
{
    return wakeWatch().Timer();
}

void SetSleepInhibitor(std::unique_ptr<SleepInhibitor> replacement)
{
    inhibitor = std::move(replacement);
}

SleepInhibitor* CurrentSleepInhibitor()
{
    if (!inhibitor)
        inhibitor = std::make_unique<LogindInhibitor>(Text("ui.inhibit_why"));
    return inhibitor.get();
}

int64_t WakeInstantNs(TDateTime when)
{
    // QDateTime in local time applies the offset in force at that instant.
    return FromOleDate(when).toMSecsSinceEpoch() * 1000000LL;
}

void ArmWake(TDateTime when)
{
    armedFor = when;
    wakeWatch().Arm([when] { return WakeInstantNs(when); });
}

void CancelWake()
{
    wakeWatch().Cancel();
}

bool WakePending()
{
    return wakeWatch().Pending();
}

void ReleaseKeepAwake()
{
    if (inhibitor)
        inhibitor->Release();
}
