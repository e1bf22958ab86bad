#pragma once

#include "platform/WakeTimer.h"

#include <ctime>

// A timerfd on CLOCK_REALTIME_ALARM or CLOCK_REALTIME, in this process.
class WakeTimerFd : public WakeTimer {
public:
    // Opens the timerfd; valid() tells whether that worked (errno in error()).
    explicit WakeTimerFd(clockid_t clock);
    ~WakeTimerFd() override;

    bool valid() const { return m_fd >= 0; }
    int error() const { return m_error; }

    bool Arm(int64_t realtimeNs) override;
    void Disarm() override;
    int EventFd() const override { return m_fd; }
    Event TakeEvent() override;
    bool WakesSystem() const override { return m_clock == CLOCK_REALTIME_ALARM; }
    std::string Kind() const override;

private:
    clockid_t m_clock;
    int m_fd = -1;
    int m_error = 0;
};
