#pragma once

#include "platform/WakeTimer.h"

#include <cstdint>
#include <poll.h>

// Waits up to timeoutMs for an event of the wake timer other than Nothing; Nothing when the time is up. A
// clock set elsewhere (another test) is handled as the scheduler handles it: with rearmAt given, the timer
// is armed again for it and the wait goes on.
inline WakeTimer::Event WaitWakeEvent(WakeTimer& timer, int timeoutMs, int64_t rearmAt = 0)
{
    constexpr int64_t nsPerMs = 1000000;
    const int64_t deadline = RealtimeNowNs() + timeoutMs * nsPerMs;
    for (;;) {
        const int64_t left = (deadline - RealtimeNowNs()) / nsPerMs;
        if (left <= 0)
            return WakeTimer::Event::Nothing;
        pollfd fd { timer.EventFd(), POLLIN, 0 };
        if (::poll(&fd, 1, static_cast<int>(left)) > 0) {
            const WakeTimer::Event event = timer.TakeEvent();
            if (event == WakeTimer::Event::ClockChanged && rearmAt != 0) {
                timer.Arm(rearmAt);
                continue;
            }
            if (event != WakeTimer::Event::Nothing)
                return event;
        }
    }
}
