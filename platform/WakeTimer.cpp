#include "platform/WakeTimer.h"

#include "platform/WakeTimerFd.h"
#include "platform/WakeTimerHelper.h"

#include <cstring>
#include <ctime>
#include <unistd.h>

int64_t RealtimeNowNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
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
    // Beside the executable (a build tree), else in libexec/velnaro of the
    // prefix the program was installed into, else where the package puts it.
    std::vector<std::string> candidates;
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        const std::string own(path);
        const std::string folder = own.substr(0, own.rfind('/') + 1);
        candidates.push_back(folder + "velnaro-wake-helper");
        candidates.push_back(folder + "../libexec/velnaro/velnaro-wake-helper");
    }
    candidates.push_back("/usr/libexec/velnaro/velnaro-wake-helper");
    for (const std::string& candidate : candidates)
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    return {};
}

std::unique_ptr<WakeTimer> CreateWakeTimer(std::string* notice)
{
    std::string alarmError;
    if (auto timer = CreateAlarmWakeTimer(&alarmError))
        return timer;
    std::string helperError = "no wake helper installed";
    const std::string helper = WakeHelperPath();
    if (!helper.empty())
        if (auto timer = CreateHelperWakeTimer({ helper }, &helperError))
            return timer;
    std::string plainError;
    auto timer = CreatePlainWakeTimer(&plainError);
    if (notice) {
        *notice = "alarm timer: " + alarmError + "; " + helperError;
        if (!timer)
            *notice += "; no timer at all: " + plainError;
    }
    return timer;
}
