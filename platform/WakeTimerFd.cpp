#include "platform/WakeTimerFd.h"

#include <cerrno>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

WakeTimerFd::WakeTimerFd(clockid_t clock)
    : m_clock(clock)
{
    m_fd = ::timerfd_create(clock, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_fd < 0)
        m_error = errno;
}

WakeTimerFd::~WakeTimerFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WakeTimerFd::Arm(int64_t realtimeNs)
{
    if (m_fd < 0)
        return false;
    itimerspec spec {};
    // 0 would disarm: an instant at the epoch still has to fire.
    if (realtimeNs <= 0)
        realtimeNs = 1;
    spec.it_value.tv_sec = static_cast<time_t>(realtimeNs / 1000000000LL);
    spec.it_value.tv_nsec = static_cast<long>(realtimeNs % 1000000000LL);
    // Both clocks count real time, so the instant means the same on either.
    return ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

void WakeTimerFd::Disarm()
{
    if (m_fd < 0)
        return;
    itimerspec spec {};
    ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &spec, nullptr);
    // A firing that was not taken yet belongs to the old arming.
    uint64_t count;
    [[maybe_unused]] const ssize_t n = ::read(m_fd, &count, sizeof count);
}

WakeTimer::Event WakeTimerFd::TakeEvent()
{
    uint64_t count = 0;
    const ssize_t n = ::read(m_fd, &count, sizeof count);
    if (n == static_cast<ssize_t>(sizeof count))
        return count > 0 ? Event::Fired : Event::Nothing;
    if (n < 0 && errno == ECANCELED)
        return Event::ClockChanged;
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return Event::Nothing;
    return Event::Failed;
}

std::string WakeTimerFd::Kind() const
{
    return m_clock == CLOCK_REALTIME_ALARM ? "alarm timer" : "plain timer";
}
