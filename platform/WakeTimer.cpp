/*
 * Picks the backend for the wake timer by trying each in turn and keeping the first that is valid.
 * Each factory builds its object and then asks valid(), so a failed one is destroyed on return and
 * leaves only its error text.
 */
#include "platform/WakeTimer.h"

#include "platform/ExecutableSearch.h"
#include "platform/WakeTimerFd.h"
#include "platform/WakeTimerHelper.h"

#include <cstring>
#include <ctime>
#include <unistd.h>

int64_t RealtimeNowNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // The cast comes before the multiplication, so the product is computed in 64 bits: 2 s and 5
    // ns give 2000000005.
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::unique_ptr<WakeTimer> CreateAlarmWakeTimer(std::string* error)
{
    auto timer = std::make_unique<WakeTimerFd>(CLOCK_REALTIME_ALARM);
    if (timer->valid())
        return timer;
    if (error)
        *error = std::strerror(timer->error());
    return nullptr;
}

std::unique_ptr<WakeTimer> CreateHelperWakeTimer(const std::vector<std::string>& command, std::string* error)
{
    auto timer = std::make_unique<WakeTimerHelper>(command);
    if (timer->valid())
        return timer;
    if (error)
        *error = timer->error();
    return nullptr;
}

std::unique_ptr<WakeTimer> CreatePlainWakeTimer(std::string* error)
{
    auto timer = std::make_unique<WakeTimerFd>(CLOCK_REALTIME);
    if (timer->valid())
        return timer;
    if (error)
        *error = std::strerror(timer->error());
    return nullptr;
}

std::string WakeHelperPath()
{
    return FindHelperProgram("velnaro-wake-helper");
}

std::unique_ptr<WakeTimer> CreateWakeTimer(std::string* notice)
{
    std::string alarmError;
    if (auto timer = CreateAlarmWakeTimer(&alarmError))
        return timer;
    bool refused = false;
    const std::string helper = FindHelperProgram("velnaro-wake-helper", &refused);
    // Preset, because an empty path means that no helper is tried; one that is tried and fails
    // passes its own cause through the same string.
    std::string helperError = refused ? WakeCauseNotInGroup : WakeCauseNoHelper;
    if (!helper.empty())
        if (auto timer = CreateHelperWakeTimer({ helper }, &helperError))
            return timer;
    std::string plainError;
    auto timer = CreatePlainWakeTimer(&plainError);
    // Reached only without a waking timer; otherwise *notice stays as the caller left it.
    if (notice) {
        // Each reason once: the alarm timer and the helper usually fail alike.
        *notice = alarmError;
        if (helperError != alarmError)
            *notice += "; " + helperError;
        // A null timer is still returned.
        if (!timer)
            *notice += "; " + (WakeCauseNoTimer + plainError);
    }
    return timer;
}
