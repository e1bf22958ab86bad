#pragma once

// The wake timer: one absolute instant at a time, which, where the system
// allows it, wakes the computer from suspend. The scheduler's event loop
// watches EventFd() (sched/WakeWatch.h) and then asks TakeEvent() what
// happened; the timer never blocks and never ends a thread.
//
// Backends, tried in this order by CreateWakeTimer:
//  1. a CLOCK_REALTIME_ALARM timerfd in this process (needs CAP_WAKE_ALARM);
//  2. velnaro-wake-helper, a small program installed with that capability,
//     holding the alarm timerfd for us and driven over a socket;
//  3. a plain CLOCK_REALTIME timerfd, which cannot wake the computer.
// All arm with TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET: a change of the
// clock (set by hand, NTP step, every resume) is reported as ClockChanged,
// which means "recompute the instant and arm again", never "fired".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WakeTimer {
public:
    enum class Event {
        Nothing, // woken for something that was not for the current arming
        Fired, // the armed instant has come
        ClockChanged, // the clock jumped: arm again
        Failed // the timer cannot be waited on any more
    };

    virtual ~WakeTimer() = default;

    // Arms for an instant in nanoseconds since the epoch (CLOCK_REALTIME);
    // replaces any earlier arming. An instant in the past fires at once.
    virtual bool Arm(int64_t realtimeNs) = 0;
    virtual void Disarm() = 0;
    // Readable (POLLIN) when TakeEvent may have something to say.
    virtual int EventFd() const = 0;
    // Never blocks. The caller serialises Arm, Disarm and TakeEvent.
    virtual Event TakeEvent() = 0;
    // Whether a firing wakes the computer from suspend.
    virtual bool WakesSystem() const = 0;
    virtual std::string Kind() const = 0;
};

// The CLOCK_REALTIME_ALARM timerfd; nullptr (and why) without the capability.
std::unique_ptr<WakeTimer> CreateAlarmWakeTimer(std::string* error = nullptr);
// The helper started with this command (program and arguments); nullptr
// when it cannot be started or reports that it has no alarm timer.
std::unique_ptr<WakeTimer> CreateHelperWakeTimer(const std::vector<std::string>& command, std::string* error = nullptr);
// The plain CLOCK_REALTIME timerfd.
std::unique_ptr<WakeTimer> CreatePlainWakeTimer(std::string* error = nullptr);

// The installed wake helper: beside the executable, else in the prefix's
// libexec/velnaro (bin/../libexec), else /usr/libexec/velnaro; empty when none.
std::string WakeHelperPath();

// The causes this layer names in fixed English words, besides the C
// library's texts of errno values (sched/WakeNotice.cpp tells them all in
// the user's language). The notice joins its causes with "; ".
inline constexpr const char WakeCauseNoHelper[] = "no wake helper installed";
inline constexpr const char WakeCauseHelperSilent[] = "the wake helper did not answer";
inline constexpr const char WakeCauseNoTimer[] = "no timer at all: "; // followed by the cause
// The installed helper may be run by the members of this group only: any
// other user could wake the computer at will with it.
inline constexpr const char WakeHelperGroup[] = "velnaro-wake";
inline constexpr const char WakeCauseNotInGroup[] = "the wake helper is only for the group velnaro-wake";

// The three steps. Sets *notice to the reasons when the timer cannot wake
// the computer ("alarm timer: Operation not permitted; no wake helper installed").
std::unique_ptr<WakeTimer> CreateWakeTimer(std::string* notice = nullptr);

// Current CLOCK_REALTIME in nanoseconds.
int64_t RealtimeNowNs();
