#pragma once

// The pending wake, watched by the UI thread's own event loop: the wake
// timer's descriptor sits in a socket notifier, so a firing reaches the
// scheduler at once, with no wait thread and no hand-over between threads.
// One instant at a time. A change of the clock re-arms for the instant the
// same local time means now; a stale or empty report is dropped. Everything
// here runs on the UI thread.

#include "platform/WakeTimer.h"

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

class WakeWatch {
public:
    // Called once per arming, with Fired or Failed (the timer can no longer
    // be waited on: the caller replaces it). Not called after Cancel.
    using Handler = std::function<void(WakeTimer::Event)>;

    explicit WakeWatch(Handler onWake);
    ~WakeWatch();
    WakeWatch(const WakeWatch&) = delete;
    WakeWatch& operator=(const WakeWatch&) = delete;

    // Replaces the timer (nullptr: none); any pending wake is dropped.
    void SetTimer(std::unique_ptr<WakeTimer> timer);
    WakeTimer* Timer() const { return m_timer.get(); }

    // Arms for the instant that instant() gives, asked again after every
    // change of the clock. False without a timer.
    bool Arm(std::function<int64_t()> instant);
    void Cancel();
    bool Pending() const { return m_pending; }

private:
    void readable();

    Handler m_onWake;
    std::unique_ptr<WakeTimer> m_timer;
    QSocketNotifier* m_notifier = nullptr; // on m_timer's descriptor
    std::function<int64_t()> m_instant;
    bool m_pending = false;
};
